# sqlite3.dll from Debian's SQLite source (public domain), built once for the
# Windows folder and the tests that run beside it; `sqlite3` is the target.
#   BRIVEL_SQLITE_DLL_DIR: where the DLL is made
if(TARGET sqlite3)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/SqliteAmalgamation.cmake)
add_library(sqlite3 SHARED ${BRIVEL_SQLITE_AMALGAMATION_DIR}/sqlite3.c)
set_target_properties(sqlite3 PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${BRIVEL_SQLITE_DLL_DIR})
target_compile_definitions(sqlite3 PRIVATE "SQLITE_API=__declspec(dllexport)" SQLITE_THREADSAFE=1)
# A 9 MB file: -O1 compiles in half the time of -O2 and is more than fast enough
# for the few statements the wizard runs; no debug information, and no warnings
# of code that is not ours.
target_compile_options(sqlite3 PRIVATE -O1 -g0 -w)
