# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P EmbedDocument.cmake
#
# Writes a C++ source that holds INPUT as one standard base64 text (fx::EmbeddedUIDocument) together with its
# length and the number of bytes it decodes to, so the loader sizes its buffer from the document itself.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "EmbedDocument: INPUT and OUTPUT are required")
endif()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "EmbedDocument: ${INPUT} does not exist")
endif()

file(SIZE "${INPUT}" bytes)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)

set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
# Three hex digits are twelve bits, that is two base64 characters: one table lookup per three digits.
set(digits 0 1 2 3 4 5 6 7 8 9 a b c d e f)
set(i 0)
foreach(d1 ${digits})
  foreach(d2 ${digits})
    foreach(d3 ${digits})
      math(EXPR hi "${i} >> 6")
      math(EXPR lo "${i} & 63")
      string(SUBSTRING "${alphabet}" ${hi} 1 c1)
      string(SUBSTRING "${alphabet}" ${lo} 1 c2)
      set(pair_${d1}${d2}${d3} "${c1}${c2}")
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
endforeach()

math(EXPR wholeGroups "${bytes} / 3")
math(EXPR wholeHex "${wholeGroups} * 6")
string(SUBSTRING "${hex}" 0 ${wholeHex} body)
math(EXPR tailHexLength "${hexLength} - ${wholeHex}")
string(SUBSTRING "${hex}" ${wholeHex} ${tailHexLength} tail)

# Lines of 96 characters (32 lookups) keep the generated source readable and the lists short.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f])" "\\1;" chunks "${body}")
set(lines "")
set(line "")
set(count 0)
foreach(chunk IN LISTS chunks)
  if(chunk STREQUAL "")
    continue()
  endif()
  string(APPEND line "${pair_${chunk}}")
  math(EXPR count "${count} + 1")
  if(count EQUAL 48)
    string(APPEND lines "    \"${line}\"\n")
    set(line "")
    set(count 0)
  endif()
endforeach()

# The last one or two bytes: padding with "=".
if(tailHexLength EQUAL 2)
  math(EXPR b "0x${tail}")
  math(EXPR c1 "${b} >> 2")
  math(EXPR c2 "(${b} & 3) << 4")
  string(SUBSTRING "${alphabet}" ${c1} 1 s1)
  string(SUBSTRING "${alphabet}" ${c2} 1 s2)
  string(APPEND line "${s1}${s2}==")
elseif(tailHexLength EQUAL 4)
  string(SUBSTRING "${tail}" 0 3 first)
  string(SUBSTRING "${tail}" 3 1 last)
  math(EXPR c3 "0x${last} << 2")
  string(SUBSTRING "${alphabet}" ${c3} 1 s3)
  string(APPEND line "${pair_${first}}${s3}=")
endif()
if(NOT line STREQUAL "")
  string(APPEND lines "    \"${line}\"\n")
endif()
if(lines STREQUAL "")
  set(lines "    \"\"\n")
endif()

math(EXPR chars "(${bytes} + 2) / 3 * 4")
get_filename_component(name "${INPUT}" NAME)
set(content "// Generated from ${name} by EmbedDocument.cmake; do not edit.
#include <cstdint>

namespace fx {

extern const char EmbeddedUIDocument[];
extern const int32_t kEmbeddedUIDocumentChars;
extern const int32_t kEmbeddedUIDocumentBytes;

const char EmbeddedUIDocument[] =
${lines};
const int32_t kEmbeddedUIDocumentChars = ${chars};
const int32_t kEmbeddedUIDocumentBytes = ${bytes};

static_assert(sizeof(EmbeddedUIDocument) == ${chars} + 1, \"base64 text and its length disagree\");

}  // namespace fx
")
# Leave an unchanged file alone, so nothing recompiles needlessly.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
