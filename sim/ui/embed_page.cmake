# SPDX-License-Identifier: MIT
# Writes OUTPUT: a C++ source holding the page's files of SOURCE_DIR as byte arrays, and the
# table kPageFiles (sim/ui/http_server.h) the web server serves them from, by exact path. The
# page is plain HTML, CSS and JavaScript: the files go in as they are written.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_page.cmake
set(files index.html|text/html style.css|text/css app.js|text/javascript)

set(arrays "")
set(rows "")
set(index 0)
foreach(entry IN LISTS files)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 type)
  file(READ ${SOURCE_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}};\n")
  string(APPEND rows "    {\"/${name}\", \"${type}; charset=utf-8\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// SPDX-License-Identifier: MIT
// Made by sim/ui/embed_page.cmake from sim/ui/page/: the page's files as the server sends them.
#include \"http_server.h\"

namespace sim {
namespace ui {
namespace {
${arrays}}  // namespace

const PageFile kPageFiles[] = {
${rows}};
const size_t kPageFileCount = sizeof kPageFiles / sizeof kPageFiles[0];

}  // namespace ui
}  // namespace sim
")
# Only a changed page rebuilds the simulator.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
