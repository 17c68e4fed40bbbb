# QM_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer on every target; any report
# ends the process (no recovery), so a test that trips one fails.
# QM_FUZZ (clang only): the code is also instrumented for libFuzzer and fuzz/ links its
# targets with libFuzzer, so they share the sanitized libraries of the test build.
option(QM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QM_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(QM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QM_FUZZ needs clang (libFuzzer); configure with CMAKE_CXX_COMPILER=clang++-16")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
