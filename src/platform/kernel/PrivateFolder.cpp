#include "platform/kernel/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeFolders(const std::string& strPath)
{
    for (size_t n = strPath.find('/', 1); n != std::string::npos; n = strPath.find('/', n + 1))
        mkdir(strPath.substr(0, n).c_str(), 0700);
    mkdir(strPath.c_str(), 0700);
}

} // namespace

int OpenPrivateFolder(const std::string& strPath, std::string& strWhy)
{
    if (strPath.empty() || strPath[0] != '/') {
        strWhy = "is no absolute path";
        return -1;
    }
    MakeFolders(strPath);
    int fd = open(strPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int nErr = errno;
        struct stat st;
        if (lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            strWhy = "is a link";
        else if (nErr == ENOTDIR)
            strWhy = "is not a folder";
        else
            strWhy = std::string("cannot be opened (") + std::strerror(nErr) + ")";
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid())
        strWhy = "belongs to another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        strWhy = "can be written by other users";
    else
        return fd;
    close(fd);
    return -1;
}
