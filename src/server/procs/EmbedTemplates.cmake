# Writes OUT: a C++ file holding the bytes of every *.xml in DIR, looked up by file name through
# procs::EmbeddedTemplate. Run with cmake -P at build time, so edited templates reach the service.
file(GLOB files RELATIVE ${DIR} ${DIR}/*.xml)
list(SORT files)
set(arrays "")
set(entries "")
set(n 0)
foreach(f IN LISTS files)
  file(READ ${DIR}/${f} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " hex "${hex}")
  string(APPEND arrays "const unsigned char k${n}[] = {\n  ${hex}0};\n")
  string(APPEND entries "    {\"${f}\", k${n}, sizeof k${n} - 1},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(text "// Generated from ${DIR} by EmbedTemplates.cmake; do not edit.
#include <cstddef>
#include <string_view>

namespace procs {
namespace {
${arrays}
struct Entry {
    const char* file;
    const unsigned char* data;
    std::size_t size;
};
const Entry kEntries[] = {
${entries}};
}  // namespace

std::string_view EmbeddedTemplate(std::string_view file) {
    for (const Entry& e : kEntries)
        if (file == e.file) return {reinterpret_cast<const char*>(e.data), e.size};
    return {};
}

}  // namespace procs
")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
