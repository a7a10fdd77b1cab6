# Installs XPButton's developer component from a build into a scratch prefix, then configures,
# builds and runs the consumer project against that prefix only.
# With DESIGNER_PLUGIN_DIR (relative to the prefix) the Designer plugin is installed too, and the
# consumer loads a form through it with QUiLoader.
# cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DCXX_COMPILER=... [-DLAUNCHER=...]
#       [-DBUILD_TYPE=...] [-DCXX_FLAGS=...] [-DLINKER_FLAGS=...] [-DDESIGNER_PLUGIN_DIR=...]
#       -P run.cmake
foreach(var BUILD_DIR CONSUMER_DIR WORK_DIR CXX_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run.cmake needs -D${var}=...")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component xpbutton-dev)

# Only what a user of the package needs is installed: no drawing internals, nothing of the
# editor.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(f ${installed})
  if(f MATCHES "orvandel|xpdraw|xpface|xpcaption|xpcolors|xppicture\\.h|xpprimitives")
    message(FATAL_ERROR "the developer component installs ${f}")
  endif()
endforeach()

if(DESIGNER_PLUGIN_DIR)
  step("install the Designer plugin" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    --component xpbutton-designer)
  if(NOT EXISTS ${prefix}/${DESIGNER_PLUGIN_DIR}/libxpbuttonplugin.so)
    message(FATAL_ERROR "no Designer plugin in ${prefix}/${DESIGNER_PLUGIN_DIR}")
  endif()
endif()

set(args -S ${CONSUMER_DIR} -B ${build} -G Ninja -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
if(LAUNCHER)
  list(APPEND args -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
if(DESIGNER_PLUGIN_DIR)
  list(APPEND args -DXPBUTTON_DESIGNER_PLUGINS=${prefix}/${DESIGNER_PLUGIN_DIR})
endif()
if(CXX_FLAGS)
  list(APPEND args "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
endif()
if(LINKER_FLAGS)
  list(APPEND args "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
endif()
step("configure" ${CMAKE_COMMAND} ${args})
# The package must come from the scratch prefix, not from a copy installed elsewhere.
file(STRINGS ${build}/CMakeCache.txt found REGEX "^XPButton_DIR:")
if(NOT found MATCHES "^XPButton_DIR:PATH=${prefix}/")
  message(FATAL_ERROR "the consumer found XPButton elsewhere: ${found}")
endif()
step("build" ${CMAKE_COMMAND} --build ${build})
step("run" ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${build}/xpbutton-consumer)
message(STATUS "${step_output}")
