// Packet reader on arbitrary text: it either refuses with EPacketError or loads a table whose own
// writing loads again and writes the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/DataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDataSet ds;
    try {
        ds.SetData(TDataPacket(std::string(reinterpret_cast<const char*>(data), size)));
    } catch (const EPacketError&) {
        return 0;
    }
    const std::string first = ds.XmlData();
    if (!ds.Active()) return 0;
    TDataSet back;
    back.SetData(TDataPacket(first));   // our own writing must always load
    if (back.XmlData() != first || back.RecordCount() != ds.RecordCount() || back.ChangeCount() != ds.ChangeCount())
        std::abort();
    ds.MergeChangeLog();
    back.SetData(ds.Delta());
    return 0;
}
