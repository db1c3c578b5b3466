// The version resource of a downloaded program file: any bytes give a
// version text or nothing, never a crash or a read outside the file.
#include "FuzzSupport.h"

#include "update/VersionText.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString version = FileVersionText(bytes);
    if (!version.isEmpty()) {
        const QStringList parts = version.split('.');
        bool major = false, minor = false;
        Check(parts.size() == 2 && parts[0].toUInt(&major) <= 0xFFFF && major && parts[1].toUInt(&minor) <= 0xFFFF &&
                  minor,
              "a file version that is not two 16-bit numbers", version);
    }
    return 0;
}
