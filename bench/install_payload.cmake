# cmake -DOUT=<payload folder> -DPROJECT=<project folder> -DSOURCE=<payload folder> -P install_payload.cmake
# The install benchmark's data: the package list payload of make_payload.cmake (16 packages, 521
# translated files, about 6.5 MB) with a catalogue of the shipped size (3.5 MB), and a project
# whose lock file takes all 16 packages from the registry, each untranslated in its
# Library/PackageCache folder. The untranslated files are the translated ones with English text;
# the list's accepted and package.json digests are rewritten to name them.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/make_payload.cmake")

# the catalogue (files.txt names it; make_payload.cmake has read it): 3.5 MB of catalogue entries
set(block "")
foreach(index RANGE 1 100)
  string(APPEND block "#: Editor/Src/Window${index}.cpp\nmsgid \"Window ${index} menu item\"\n"
                      "msgstr \"Пункт меню окна ${index}\"\n\n")
endforeach()
string(LENGTH "${block}" block_length)
math(EXPR repeats "3500000 / ${block_length} + 1")
string(REPEAT "${block}" ${repeats} catalogue)
file(WRITE "${OUT}/${catalogue_name}" "msgid \"\"\nmsgstr \"\"\n\"Language: ru\\n\"\n\n${catalogue}")

file(REMOVE_RECURSE "${PROJECT}")
file(WRITE "${PROJECT}/Assets/Scenes/Bench.unity" "%YAML 1.1\n")
file(WRITE "${PROJECT}/ProjectSettings/ProjectVersion.txt" "m_EditorVersion: 6000.4.4f1\n")
file(STRINGS "${OUT}/packages.txt" list_lines ENCODING UTF-8)
set(new_lines "")
set(lock_entries "")
foreach(list_line IN LISTS list_lines)
  string(REPLACE "\t" ";" fields "${list_line}")
  list(GET fields 0 kind)
  if(kind STREQUAL "P")
    list(GET fields 1 name)
    list(GET fields 2 version)
    list(GET fields 3 fingerprint)
    string(SUBSTRING "${fingerprint}" 0 12 short)
    set(folder_${name} "${PROJECT}/Library/PackageCache/${name}@${short}")
    set(package_json "{\n  \"name\": \"${name}\",\n  \"version\": \"${version}\",\n  \"unity\": \"6000.4\"\n}\n")
    file(WRITE "${folder_${name}}/package.json" "${package_json}")
    string(SHA256 package_json_digest "${package_json}")
    list(REMOVE_AT fields 4)
    list(INSERT fields 4 "${package_json_digest}")
    if(NOT lock_entries STREQUAL "")
      string(APPEND lock_entries ",\n")
    endif()
    string(APPEND lock_entries "    \"${name}\": {\n      \"version\": \"${version}\",\n      \"depth\": 0,\n"
                               "      \"source\": \"registry\",\n      \"dependencies\": {},\n"
                               "      \"url\": \"https://packages.unity.com\"\n    }")
  elseif(kind STREQUAL "F")
    list(GET fields 1 name)
    list(GET fields 2 relative)
    file(READ "${OUT}/packages/${name}/${relative}" translated)
    string(REPLACE "Перевод строки интерфейса" "Interface string text" original "${translated}")
    file(WRITE "${folder_${name}}/${relative}" "${original}")
    string(SHA256 original_digest "${original}")
    list(REMOVE_AT fields 5)
    list(INSERT fields 5 "${original_digest}")
  endif()
  string(REPLACE ";" "\t" new_line "${fields}")
  string(APPEND new_lines "${new_line}\n")
endforeach()
file(WRITE "${OUT}/packages.txt" "${new_lines}")
file(WRITE "${PROJECT}/Packages/packages-lock.json" "{\n  \"dependencies\": {\n${lock_entries}\n  }\n}\n")
