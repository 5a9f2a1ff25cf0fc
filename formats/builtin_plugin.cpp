#include "formats/builtin_plugin.h"

#include "formats/bmp/bmp_codec.h"
#include "formats/dds/dds_codec.h"
#include "formats/texture/texture_codec.h"
#include "framework/posixfs/posix_file_system.h"

#include <new>

BuiltinPlugin::BuiltinPlugin()
{
    // Searches run backwards, so DDS is asked first, then BMP, then the texture format: a DDS
    // whose width is 40 would pass BMP's loose header test. The built-in plug-in is probed before
    // the library's, so the DDS codec is bound ahead of the library's DDS entry.
    if (Provider* fileSystem = new (std::nothrow) PosixFileSystem)
        AddProvider(fileSystem);
    if (Provider* texture = new (std::nothrow) TextureCodec)
        AddProvider(texture);
    if (Provider* bmp = new (std::nothrow) BmpCodec)
        AddProvider(bmp);
    if (Provider* dds = new (std::nothrow) DdsCodec)
        AddProvider(dds);
}
