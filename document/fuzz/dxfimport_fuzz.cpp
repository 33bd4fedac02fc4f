// Any bytes as the content of a DXF file: the import ends, within its caps,
// with entities numbered 1 .. n on layers 0 .. 16.
#include "document/dxfimport.h"
#include "fuzz/fuzzsupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    KDxfImport receiver;
    readDxfBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)), receiver);
    KDxfLayerNumbering numbering;
    const KEntityList entities = receiver.finish(numbering);
    fuzzCheck(entities.size() <= KDxfImport::MaxEntities);
    for (int i = 0; i < entities.size(); ++i) {
        fuzzCheck(entities[i]->cutOrder == i + 1);
        fuzzCheck(entities[i]->layer() >= 0 && entities[i]->layer() <= 16);
    }
    return 0;
}
