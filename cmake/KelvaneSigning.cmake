# Optional Authenticode signature of Kelvane.exe, made with osslsigncode (Debian package
# osslsigncode) right after linking. The certificate and its password never enter the repository:
# the build is given the paths of a PKCS#12 file and of a file holding its password.
#
#   -DKELVANE_SIGN_PKCS12=<file.p12> -DKELVANE_SIGN_PASSWORD_FILE=<password file>
#   [-DKELVANE_SIGN_TIME=<seconds since 1970>]
#
# The signing time is the time of the build unless KELVANE_SIGN_TIME fixes it; with a fixed time
# two signed builds of the same sources are identical. Without KELVANE_SIGN_PKCS12 nothing is
# signed and nothing of the build changes.
set(KELVANE_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and its key (optional)")
set(KELVANE_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File that holds the password of the PKCS#12 file")
set(KELVANE_SIGN_TIME "" CACHE STRING "Signing time in seconds since 1970 (optional)")

# kelvane_sign(<target>): signs the target's file in place after every link.
function(kelvane_sign target)
  if(KELVANE_SIGN_PKCS12 STREQUAL "")
    return()
  endif()
  if(KELVANE_SIGN_PASSWORD_FILE STREQUAL "")
    message(FATAL_ERROR "KELVANE_SIGN_PKCS12 is set: KELVANE_SIGN_PASSWORD_FILE must name the file with its password")
  endif()
  find_program(KELVANE_OSSLSIGNCODE osslsigncode REQUIRED)
  set(time_option)
  if(NOT KELVANE_SIGN_TIME STREQUAL "")
    set(time_option -time "${KELVANE_SIGN_TIME}")
  endif()
  set(file "$<TARGET_FILE:${target}>")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${KELVANE_OSSLSIGNCODE}" sign -pkcs12 "${KELVANE_SIGN_PKCS12}" -readpass "${KELVANE_SIGN_PASSWORD_FILE}"
            -h sha256 -n "Кельвейн" ${time_option} -in "${file}" -out "${file}.signed"
    COMMAND "${CMAKE_COMMAND}" -E rename "${file}.signed" "${file}"
    COMMENT "Signing ${target} with osslsigncode"
    VERBATIM)
endfunction()
