# Helpers shared by every subsystem folder.
#
# quiremark_library(NAME <target> [DEPS ...])
#   A static library of every .cpp in the calling folder (not recursive).
# quiremark_test(NAME <target> [DEPS ...] [GUI])
#   A GoogleTest executable of every *_test.cpp in the calling folder, registered with CTest.
#   GUI links the QApplication main instead of the QCoreApplication one.

function(quiremark_library)
  cmake_parse_arguments(QL "" "NAME" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${QL_NAME} STATIC ${_sources})
  target_include_directories(${QL_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${QL_NAME} PUBLIC ${QL_DEPS})
endfunction()

function(quiremark_test)
  cmake_parse_arguments(QT "GUI" "NAME" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${QT_NAME} ${_sources})
  if(QT_GUI)
    set(_main qm_test_main_gui)
  else()
    set(_main qm_test_main)
  endif()
  target_link_libraries(${QT_NAME} PRIVATE ${QT_DEPS} qm_test_support ${_main} GTest::gmock)
  if(QM_SANITIZE)
    # Instrumented test files compile twice as fast unoptimised; the code they drive (src/,
    # the generators) keeps its optimisation.
    target_compile_options(${QT_NAME} PRIVATE -O0)
  endif()
  # The binary's name prefixes its tests so equal suite names in two folders never clash.
  gtest_discover_tests(${QT_NAME} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${QT_NAME}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt, so subsystems can be added
# without touching their parent.
macro(quiremark_add_subfolders)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
