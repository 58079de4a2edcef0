// libsndfile (and the libFLAC it brings) opened on first use: a wave file is
// read and written without them, so converting one maps none of the codec
// libraries behind FLAC, Ogg, Opus and MP3. These are the functions the
// sound-file stream and writer call, each forwarding to the library's own.
#include <FLAC/metadata.h>
#include <sndfile.h>

#include <dlfcn.h>

#include <string>

namespace {

const char kSndFile[] = "libsndfile.so.1";
const char kFlac[] = "libFLAC.so.12";

struct COpened
{
    void* h = nullptr;
    std::string strError; // why it could not be opened
};

COpened Open(const char* pszName)
{
    COpened lib;
    lib.h = dlopen(pszName, RTLD_NOW | RTLD_LOCAL);
    if (!lib.h) {
        const char* psz = dlerror();
        lib.strError = psz ? psz : std::string(pszName) + " cannot be opened";
    }
    return lib;
}

const COpened& SndFile()
{
    static const COpened s_lib = Open(kSndFile);
    return s_lib;
}

const COpened& Flac()
{
    static const COpened s_lib = Open(kFlac);
    return s_lib;
}

template <typename F>
F Entry(const COpened& lib, const char* pszName)
{
    return lib.h ? reinterpret_cast<F>(dlsym(lib.h, pszName)) : nullptr;
}

} // namespace

// One forwarder: the library's function when it is there, else what the
// library itself answers for a failure.
#define ON_DEMAND(lib, ret, name, fail, params, args)                    \
    ret name params                                                      \
    {                                                                    \
        static const auto pfn = Entry<decltype(&::name)>(lib(), #name); \
        return pfn ? pfn args : fail;                                    \
    }
#define ON_DEMAND_VOID(lib, name, params, args)                          \
    void name params                                                     \
    {                                                                    \
        static const auto pfn = Entry<decltype(&::name)>(lib(), #name); \
        if (pfn)                                                         \
            pfn args;                                                    \
    }

ON_DEMAND(SndFile, SNDFILE*, sf_open_fd, nullptr, (int fd, int mode, SF_INFO* sfinfo, int close_desc),
          (fd, mode, sfinfo, close_desc))
ON_DEMAND(SndFile, SNDFILE*, sf_open_virtual, nullptr,
          (SF_VIRTUAL_IO * sfvirtual, int mode, SF_INFO* sfinfo, void* user_data),
          (sfvirtual, mode, sfinfo, user_data))
ON_DEMAND(SndFile, int, sf_error, SF_ERR_SYSTEM, (SNDFILE * sndfile), (sndfile))
ON_DEMAND(SndFile, const char*, sf_strerror, SndFile().strError.c_str(), (SNDFILE * sndfile), (sndfile))
ON_DEMAND(SndFile, int, sf_command, 0, (SNDFILE * sndfile, int command, void* data, int datasize),
          (sndfile, command, data, datasize))
ON_DEMAND(SndFile, sf_count_t, sf_seek, -1, (SNDFILE * sndfile, sf_count_t frames, int whence),
          (sndfile, frames, whence))
ON_DEMAND(SndFile, int, sf_set_string, SF_ERR_SYSTEM, (SNDFILE * sndfile, int str_type, const char* str),
          (sndfile, str_type, str))
ON_DEMAND(SndFile, const char*, sf_get_string, nullptr, (SNDFILE * sndfile, int str_type), (sndfile, str_type))
ON_DEMAND(SndFile, sf_count_t, sf_writef_short, 0, (SNDFILE * sndfile, const short* ptr, sf_count_t frames),
          (sndfile, ptr, frames))
ON_DEMAND(SndFile, sf_count_t, sf_writef_int, 0, (SNDFILE * sndfile, const int* ptr, sf_count_t frames),
          (sndfile, ptr, frames))
ON_DEMAND(SndFile, sf_count_t, sf_readf_int, 0, (SNDFILE * sndfile, int* ptr, sf_count_t frames),
          (sndfile, ptr, frames))
ON_DEMAND(SndFile, sf_count_t, sf_readf_float, 0, (SNDFILE * sndfile, float* ptr, sf_count_t frames),
          (sndfile, ptr, frames))
ON_DEMAND(SndFile, int, sf_close, 0, (SNDFILE * sndfile), (sndfile))

ON_DEMAND(Flac, FLAC__Metadata_Chain*, FLAC__metadata_chain_new, nullptr, (void), ())
ON_DEMAND_VOID(Flac, FLAC__metadata_chain_delete, (FLAC__Metadata_Chain * chain), (chain))
ON_DEMAND(Flac, FLAC__bool, FLAC__metadata_chain_read, false, (FLAC__Metadata_Chain * chain, const char* filename),
          (chain, filename))
ON_DEMAND(Flac, FLAC__bool, FLAC__metadata_chain_write, false,
          (FLAC__Metadata_Chain * chain, FLAC__bool use_padding, FLAC__bool preserve_file_stats),
          (chain, use_padding, preserve_file_stats))
ON_DEMAND(Flac, FLAC__Metadata_Iterator*, FLAC__metadata_iterator_new, nullptr, (void), ())
ON_DEMAND_VOID(Flac, FLAC__metadata_iterator_delete, (FLAC__Metadata_Iterator * iterator), (iterator))
ON_DEMAND_VOID(Flac, FLAC__metadata_iterator_init, (FLAC__Metadata_Iterator * iterator, FLAC__Metadata_Chain* chain),
               (iterator, chain))
ON_DEMAND(Flac, FLAC__bool, FLAC__metadata_iterator_next, false, (FLAC__Metadata_Iterator * iterator), (iterator))
ON_DEMAND(Flac, FLAC__MetadataType, FLAC__metadata_iterator_get_block_type, FLAC__METADATA_TYPE_UNDEFINED,
          (const FLAC__Metadata_Iterator* iterator), (iterator))
ON_DEMAND(Flac, FLAC__StreamMetadata*, FLAC__metadata_iterator_get_block, nullptr,
          (FLAC__Metadata_Iterator * iterator), (iterator))
ON_DEMAND(Flac, FLAC__bool, FLAC__metadata_iterator_insert_block_after, false,
          (FLAC__Metadata_Iterator * iterator, FLAC__StreamMetadata* block), (iterator, block))
ON_DEMAND(Flac, FLAC__StreamMetadata*, FLAC__metadata_object_new, nullptr, (FLAC__MetadataType type), (type))
ON_DEMAND(Flac, FLAC__bool, FLAC__metadata_object_vorbiscomment_append_comment, false,
          (FLAC__StreamMetadata * object, FLAC__StreamMetadata_VorbisComment_Entry entry, FLAC__bool copy),
          (object, entry, copy))
ON_DEMAND(Flac, FLAC__bool, FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair, false,
          (FLAC__StreamMetadata_VorbisComment_Entry * entry, const char* field_name, const char* field_value),
          (entry, field_name, field_value))
