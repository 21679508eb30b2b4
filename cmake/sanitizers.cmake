# Instrumented builds, each in its own build folder (see .ci/run and tools/fuzz/run.sh):
#   -DDS_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer; any report stops the program
#   -DDS_SANITIZE=thread   ThreadSanitizer, for the tests of the parts that run threads
#   -DDS_FUZZ=ON           (clang) the libFuzzer targets of tools/fuzz/, with ASan + UBSan
# The flags go on every target, libraries included, so a fault in the game's code is caught where it
# happens and not only in the test program.
set(DS_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (with undefined) or thread")
set_property(CACHE DS_SANITIZE PROPERTY STRINGS "" address thread)
option(DS_FUZZ "Build the libFuzzer targets in tools/fuzz (clang only)" OFF)

if(DS_FUZZ AND NOT DS_SANITIZE STREQUAL "address")
  set(DS_SANITIZE address CACHE STRING "Sanitizer build: empty, address (with undefined) or thread" FORCE)
endif()

if(DS_SANITIZE STREQUAL "address")
  # -fno-sanitize-recover: undefined behaviour fails the test instead of printing a line nobody reads.
  set(DS_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(DS_SANITIZE STREQUAL "thread")
  set(DS_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT DS_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DS_SANITIZE must be empty, address or thread (got '${DS_SANITIZE}')")
endif()

if(DS_SANITIZE_FLAGS)
  add_compile_options(${DS_SANITIZE_FLAGS})
  add_link_options(${DS_SANITIZE_FLAGS})
endif()

if(DS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DS_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback for the fuzzer in every library; the fuzzer's main is linked into the targets only.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
