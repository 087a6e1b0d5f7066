# Compiler flags shared by every target of the project.
add_library(kanvo_options INTERFACE)
target_compile_options(kanvo_options INTERFACE -Wall -Wextra -Werror)
if(WIN32)
  # Wide-character Windows calls, no min/max macros, Windows 7 and later.
  target_compile_definitions(kanvo_options INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _FILE_OFFSET_BITS=64
    _WIN32_WINNT=0x0601)
  # No folder of the machine that built it in the binary (__FILE__ and the like):
  # the same sources give the same kanvo.scr wherever they are built.
  target_compile_options(kanvo_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()
target_include_directories(kanvo_options INTERFACE ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)

if(KANVO_SANITIZE STREQUAL "address-undefined")
  target_compile_options(kanvo_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kanvo_options INTERFACE -fsanitize=address,undefined)
elseif(KANVO_SANITIZE STREQUAL "thread")
  target_compile_options(kanvo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kanvo_options INTERFACE -fsanitize=thread)
elseif(NOT KANVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown KANVO_SANITIZE value '${KANVO_SANITIZE}'")
endif()

# A fuzzing build gives every library libFuzzer's coverage instrumentation, so
# that the fuzz targets of tests/fuzz are guided through our own code.
if(KANVO_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(kanvo_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# kanvo_library(name [DEPS ...] [LIBS ...]): a static library made of every .cpp of
# the current folder and its subfolders, so that adding a source file needs no
# edit here.  DEPS lists every layer below it whose headers the folder includes
# (the layer check reads this list: an include of a layer not named here fails
# it), LIBS the outside libraries it uses privately.
#
# Platform back ends: a source under a win32/ folder is built only for Windows,
# where it takes the place of the source of the same name one folder up
# (os/win32/ticks.cpp for os/ticks.cpp); UNIX_ONLY names sources of the folder
# that have no Windows form and are left out there.
function(kanvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;UNIX_ONLY" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    foreach(source IN LISTS sources)
      if(source MATCHES "^(.*)/win32/([^/]+)$")
        list(REMOVE_ITEM sources "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      endif()
    endforeach()
    foreach(source IN LISTS ARG_UNIX_ONLY)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX "/win32/")
  endif()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kanvo_options ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC kanvo_options ${ARG_DEPS} PRIVATE ${ARG_LIBS})
endfunction()
