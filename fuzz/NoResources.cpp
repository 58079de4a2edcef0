// The fuzzer's build embeds no resources.
#include "platform/resources/Resources.h"

const ResourceEntry g_aResourceTable[] = {{nullptr, nullptr, nullptr, 0}};
