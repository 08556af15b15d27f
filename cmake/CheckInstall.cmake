# Installs the build into a scratch prefix and checks that the program, its
# desktop entry and its icon are where the desktop looks for them, and its
# plugins where the program looks for them (bin/PLUGIN_FROM_BIN).
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... [-DPLUGIN_FROM_BIN=... -DPLUGINS=a.so,b.so]
#        -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/zephtora share/applications/zephtora.desktop
             share/icons/hicolor/scalable/apps/zephtora.svg)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
string(REPLACE "," ";" plugins "${PLUGINS}")
foreach(plugin ${plugins})
    if(NOT EXISTS "${PREFIX}/bin/${PLUGIN_FROM_BIN}/${plugin}")
        message(FATAL_ERROR "not installed where the program looks: bin/${PLUGIN_FROM_BIN}/${plugin}")
    endif()
endforeach()
file(READ "${PREFIX}/share/applications/zephtora.desktop" entry)
foreach(line "Exec=zephtora" "Icon=zephtora" "Categories=Science;Electronics;")
    string(FIND "${entry}" "${line}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
find_program(validate desktop-file-validate)
if(validate)
    execute_process(COMMAND "${validate}" "${PREFIX}/share/applications/zephtora.desktop"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "desktop-file-validate refused the entry")
    endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
