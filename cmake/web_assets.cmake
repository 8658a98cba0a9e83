# Builds the embedded web files into the program:
#   - the page: web/page/ sections assembled into index.html and its one script, served as
#     /js/page.js; the script checked with node and the page function names it calls checked
#     against the sections, the scripts and web/page/pending-names.txt; a use of a name that a
#     page group, the kit or a served script's closure keeps to itself, outside it, fails the
#     build, and so does a served script whose line binding the kit's names lists other names
#     than the ones it uses
#   - the scripts and the style sheets: each web/js/<name>.js and web/styles/<name>.css, followed
#     by the files of a folder web/js/<name>/ or web/styles/<name>/ beside it (scripts/assemble-joined)
#   - the pictures: web/img/*
#   - the LAN phone page: web/mobile/index.html (set "mobile"), served by the phone server only
#   - the backend's bootstrap script: src/lifecycle/bootstrap.sh (set "lifecycle")
# Each set becomes a table of (name, bytes) compiled in through .incbin.

# Debian's interpreter, whatever else is first on PATH.
if(EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(NODE_PROGRAM node)

set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(WEB_OUT ${CMAKE_BINARY_DIR}/web)
file(GLOB_RECURSE VELKIN_PAGE_SECTIONS CONFIGURE_DEPENDS ${WEB_DIR}/page/*)
file(GLOB VELKIN_WEB_IMAGES CONFIGURE_DEPENDS ${WEB_DIR}/img/*)
set(VELKIN_BOOTSTRAP_SCRIPT ${CMAKE_SOURCE_DIR}/src/lifecycle/bootstrap.sh)
set(VELKIN_MOBILE_PAGE ${WEB_DIR}/mobile/index.html)

# The served scripts and sheets: each web/<folder>/<name>.<kind> joined with the files of
# web/<folder>/<name>/ by scripts/assemble-joined. Rows: kind, folder, the variable of the outputs.
foreach(joined js:js:VELKIN_WEB_SCRIPTS css:styles:VELKIN_WEB_STYLES)
  string(REPLACE ":" ";" joined ${joined})
  list(GET joined 0 joined_kind)
  list(GET joined 1 joined_dir)
  list(GET joined 2 joined_var)
  # a joined script binds the names of the page's kit it uses
  set(joined_kit "")
  set(joined_kit_sources "")
  if(joined_kind STREQUAL "js")
    set(joined_kit --kit ${WEB_DIR}/page)
    set(joined_kit_sources ${VELKIN_PAGE_SECTIONS} ${CMAKE_SOURCE_DIR}/scripts/page_kit.py
        ${CMAKE_SOURCE_DIR}/scripts/page_scopes.py)
  endif()
  file(GLOB joined_served CONFIGURE_DEPENDS ${WEB_DIR}/${joined_dir}/*.${joined_kind})
  file(GLOB_RECURSE joined_sources CONFIGURE_DEPENDS ${WEB_DIR}/${joined_dir}/*.${joined_kind})
  set(${joined_var} "")
  foreach(file ${joined_served})
    get_filename_component(file_name ${file} NAME)
    list(APPEND ${joined_var} ${WEB_OUT}/${joined_dir}/${file_name})
  endforeach()
  add_custom_command(
    OUTPUT ${${joined_var}}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/assemble-joined ${joined_kind}
            ${WEB_DIR}/${joined_dir} ${WEB_OUT}/${joined_dir} ${joined_kit}
    DEPENDS ${joined_sources} ${joined_kit_sources} ${CMAKE_SOURCE_DIR}/scripts/assemble-joined
    COMMENT "Joining web/${joined_dir}"
    VERBATIM)
endforeach()

set(_check_args "")
if(NODE_PROGRAM)
  set(_check_args --node ${NODE_PROGRAM})
endif()

set(VELKIN_PAGE_SCRIPT ${WEB_OUT}/js/page.js)
add_custom_command(
  OUTPUT ${WEB_OUT}/index.html ${VELKIN_PAGE_SCRIPT}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/assemble-page
          ${WEB_DIR}/page ${WEB_OUT}/index.html --script-out ${VELKIN_PAGE_SCRIPT}
          --scripts ${WEB_OUT}/js ${_check_args}
  DEPENDS ${VELKIN_PAGE_SECTIONS} ${VELKIN_WEB_SCRIPTS} ${CMAKE_SOURCE_DIR}/scripts/assemble-page
          ${CMAKE_SOURCE_DIR}/scripts/page_scopes.py ${CMAKE_SOURCE_DIR}/scripts/page_kit.py
  COMMENT "Assembling the web page"
  VERBATIM)

set(VELKIN_WEB_ASSET_SOURCES ${WEB_OUT}/embedded_assets.S ${WEB_OUT}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${VELKIN_WEB_ASSET_SOURCES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/embed-assets ${WEB_OUT}
          page=${WEB_OUT}/index.html
          js=${WEB_OUT}/js
          styles=${WEB_OUT}/styles
          img=${WEB_DIR}/img
          lifecycle=${VELKIN_BOOTSTRAP_SCRIPT}
          mobile=${VELKIN_MOBILE_PAGE}
  DEPENDS ${WEB_OUT}/index.html ${VELKIN_PAGE_SCRIPT} ${VELKIN_WEB_SCRIPTS} ${VELKIN_WEB_STYLES} ${VELKIN_WEB_IMAGES}
          ${VELKIN_BOOTSTRAP_SCRIPT} ${VELKIN_MOBILE_PAGE}
          ${CMAKE_SOURCE_DIR}/scripts/embed-assets
  COMMENT "Embedding the web files"
  VERBATIM)
set_source_files_properties(${WEB_OUT}/embedded_assets.S PROPERTIES LANGUAGE ASM OBJECT_DEPENDS
  "${WEB_OUT}/index.html;${VELKIN_PAGE_SCRIPT};${VELKIN_WEB_SCRIPTS};${VELKIN_WEB_STYLES};${VELKIN_WEB_IMAGES};${VELKIN_BOOTSTRAP_SCRIPT};${VELKIN_MOBILE_PAGE}")
enable_language(ASM)
add_custom_target(velkin_web_assets DEPENDS ${VELKIN_WEB_ASSET_SOURCES})
