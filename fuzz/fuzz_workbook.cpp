// The workbook reader on arbitrary input: it either refuses with EWorkbookError or gives every sheet as a box
// of rows of one width. The first byte chooses how the rest is used: a whole .xlsx file, a whole .xls file,
// the sheet part of an otherwise sound .xlsx, or its shared strings and styles parts (split at the first
// 0xFF byte), so the XML of the parts is reached without the fuzzer having to make a valid zip.
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "workbook/WorkbookReader.h"

namespace {

// The reader runs the .xls library in a child process and refuses the file when the child dies; such a death
// is the expected refusal, so the child neither reports to the fuzzer nor fills its log.
void QuietChild()
{
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) std::signal(sig, SIG_DFL);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";

std::map<std::string, std::string> Package(std::string sheet, std::string sst, std::string styles)
{
    return {
        {"_rels/.rels", "<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                                "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRel +
             "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::move(sheet)},
        {"xl/sharedStrings.xml", std::move(sst)},
        {"xl/styles.xml", std::move(styles)},
    };
}

void WriteZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) std::abort();
    for (const auto& [name, data] : parts)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
    if (zip_close(z) != 0) std::abort();
}

void ReadAll(const std::string& path)
{
    TWorkbookLimits limits;
    limits.MaxPartBytes = 8 << 20;
    limits.MaxCells = 200'000;
    try {
        TWorkbookReader book(path, limits);
        for (const std::string& name : book.SheetNames()) {
            try {
                const TSheetCells cells = book.ReadSheet(name);
                for (const auto& row : cells.Rows)
                    if (static_cast<int>(row.size()) != cells.Width()) std::abort();
            } catch (const EWorkbookError&) {
            }
        }
    } catch (const EWorkbookError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::pthread_atfork(nullptr, nullptr, QuietChild);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const std::string base = "/tmp/fuzz-workbook-" + std::to_string(::getpid());
    const std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string sheet = "<worksheet xmlns=\"" + kMain + "\"><sheetData><row><c t=\"s\"><v>0</v></c><c s=\"1\">"
                              "<v>45356.5</v></c><c t=\"s\"><v>1</v></c><c s=\"2\"><v>2</v></c></row></sheetData></worksheet>";
    switch (data[0] % 4) {
        case 0:
        case 1: {
            const std::string path = base + (data[0] % 4 == 0 ? ".xlsx" : ".xls");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << payload;
            ReadAll(path);
            break;
        }
        case 2:
            WriteZip(base + ".xlsx", Package(payload, "<sst><si><t>a</t></si><si><t>b</t></si></sst>",
                                             "<styleSheet><cellXfs><xf/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"));
            ReadAll(base + ".xlsx");
            break;
        default: {
            const size_t split = payload.find('\xFF');
            WriteZip(base + ".xlsx", Package(sheet, payload.substr(0, split),
                                             split == std::string::npos ? std::string() : payload.substr(split + 1)));
            ReadAll(base + ".xlsx");
            break;
        }
    }
    return 0;
}
