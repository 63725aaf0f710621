# The payload of a build whose file list names one more file than the demo payload's: a second
# catalogue, uk.po, into Data\Localization of the Editor folder, listed after the editor script;
# everything else is the demo payload. Laid out at configure time, for the tests of backups of
# builds whose lists differ. Sets KELVANE_ONE_MORE_FILE_PAYLOAD.
set(KELVANE_ONE_MORE_FILE_PAYLOAD "${CMAKE_CURRENT_BINARY_DIR}/one-more-file-payload")
file(GLOB_RECURSE source_files "${KELVANE_PAYLOAD_DIR}/*")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source_files})

file(REMOVE_RECURSE "${KELVANE_ONE_MORE_FILE_PAYLOAD}")
file(COPY "${KELVANE_PAYLOAD_DIR}/" DESTINATION "${KELVANE_ONE_MORE_FILE_PAYLOAD}")
file(WRITE "${KELVANE_ONE_MORE_FILE_PAYLOAD}/uk.po"
     "msgid \"\"\nmsgstr \"\"\n\"Language: uk\\n\"\n\nmsgid \"Window\"\nmsgstr \"Вікно\"\n")
file(APPEND "${KELVANE_ONE_MORE_FILE_PAYLOAD}/files.txt" "uk.po\teditor\tData\\Localization\\uk.po\n")
