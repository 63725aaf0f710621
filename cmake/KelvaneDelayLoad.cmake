# Delay-load import libraries for the system DLLs that are not KnownDLLs (mpr, comctl32).
# A static import of such a DLL is resolved by the loader before the program's first statement,
# searching the executable's own folder first: a DLL planted beside Kelvane.exe would run inside
# it. Imported on first use instead, they are loaded after the entry point has limited the DLL
# search to System32 (SetDefaultDllDirectories). ole32, a KnownDLL, is imported on first use too:
# a quiet run, which shows no window, needs it at most for a text the shell hands over.
#
# kelvane_delay_library(<dll name>): the imported target kelvane::delay_<dll name>, built with
# dlltool from cmake/delayload/<dll name>.def (the functions the program calls).
find_program(KELVANE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)

function(kelvane_delay_library name)
  set(def "${CMAKE_SOURCE_DIR}/cmake/delayload/${name}.def")
  set(folder "${CMAKE_BINARY_DIR}/delayload")
  set(library "${folder}/lib${name}_delay.a")
  file(MAKE_DIRECTORY "${folder}")
  # dlltool names the library's symbols after its output path: a relative one keeps the build
  # folder out of the executable.
  add_custom_command(
    OUTPUT "${library}"
    COMMAND "${KELVANE_DLLTOOL}" --input-def "${def}" --output-delaylib "lib${name}_delay.a"
            --temp-prefix "${name}_delay"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${def}"
    COMMENT "Delay-load import library for ${name}.dll"
    VERBATIM)
  add_custom_target(kelvane_delay_${name}_library DEPENDS "${library}")
  add_library(kelvane::delay_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(kelvane::delay_${name} PROPERTIES IMPORTED_LOCATION "${library}")
  add_dependencies(kelvane::delay_${name} kelvane_delay_${name}_library)
endfunction()
