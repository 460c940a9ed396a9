// Feeds arbitrary bytes to the typed archive reader. A stream that reads must also write back and
// read again; nothing may crash, leak or trip a sanitizer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Registration.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (vx::registerPlatformClasses(), true);
    (void)registered;
    const std::span<const uint8_t> bytes(data, size);

    std::string error;
    const vx::Ref<vx::Object> root = vx::TypedUnarchiver::unarchiveObjectWithData(bytes, &error);
    if (root) {
        const std::vector<uint8_t> again = vx::TypedArchiver::archivedDataWithRootObject(root);
        std::string second;
        if (!vx::TypedUnarchiver::unarchiveObjectWithData(again, &second)) {
            std::fprintf(stderr, "an archive written from a read one does not read: %s\n", second.c_str());
            std::abort();
        }
    }

    // The same bytes read generically, as the dump tool does, to the end of the stream.
    try {
        vx::TypedUnarchiver reader(bytes);
        reader.setGenericReading(true);
        while (!reader.atEnd()) reader.decodeAnyGroup();
    } catch (const vx::ArchiveError&) {
    }
    return 0;
}
