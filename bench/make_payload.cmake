# cmake -DOUT=<folder> -DSOURCE=<payload folder> -P make_payload.cmake
# A payload of the shipped package list's size: 16 packages, 521 translated files, about 6.5 MB,
# with the install files of the repository's payload (its files.txt and the files it lists). Its
# content is made up; its shape is real.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/payload_files.cmake")
file(REMOVE_RECURSE "${OUT}")
kelvane_payload_files("${SOURCE}" ON install_files catalogue_name)
foreach(name files.txt LICENSE-nlohmann-json.txt ${install_files})
  file(COPY "${SOURCE}/${name}" DESTINATION "${OUT}")
endforeach()

set(packages
  "com.unity.ai.navigation|2.0.12|18" "com.unity.burst|1.8.29|3" "com.unity.cinemachine|3.1.6|155"
  "com.unity.collab-proxy|2.12.4|29" "com.unity.ide.rider|3.0.39|3" "com.unity.ide.visualstudio|2.0.27|2"
  "com.unity.inputsystem|1.19.0|4" "com.unity.render-pipelines.core|17.4.0|22"
  "com.unity.render-pipelines.universal|17.4.0|34" "com.unity.settings-manager|2.1.1|2"
  "com.unity.shadergraph|17.4.0|63" "com.unity.splines|2.8.4|48" "com.unity.test-framework.performance|3.4.0|2"
  "com.unity.timeline|1.8.12|13" "com.unity.ugui|2.0.0|76" "com.unity.visualscripting|1.9.11|47")

set(p_lines "")
set(f_lines "")
set(id 1000)
set(line "        public static readonly string Label = \"Перевод строки интерфейса\"; // 0123456789abcdef\n")
foreach(entry IN LISTS packages)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 version)
  list(GET entry 2 count)
  string(SHA256 fingerprint "${name}")
  string(SUBSTRING "${fingerprint}" 0 40 fingerprint)
  string(SHA256 package_json "{ \"name\": \"${name}\", \"version\": \"${version}\" }\n")
  string(APPEND p_lines "P\t${name}\t${version}\t${fingerprint}\t${package_json}\n")
  foreach(index RANGE 1 ${count})
    # 35 to 173 lines of 118 bytes: 4.2 KB to 20 KB, 12.4 KB on average
    math(EXPR lines "35 + (${id} * 37) % 139")
    string(REPEAT "${line}" ${lines} body)
    set(content "// ${name} file ${index}\nnamespace Unity.Editor.Localization\n{\n${body}}\n")
    # sixteen files to a folder, as a package's sources lie in a handful of folders
    math(EXPR folder "(${index} - 1) / 16 + 1")
    set(relative "Editor/Part${folder}/Strings${id}.cs")
    file(WRITE "${OUT}/packages/${name}/${relative}" "${content}")
    string(SHA256 digest "${content}")
    string(SHA256 original "original ${id}")
    string(APPEND f_lines "F\t${name}\t${relative}\t${id}\t${digest}\t${original}\n")
    math(EXPR id "${id} + 1")
  endforeach()
endforeach()
file(WRITE "${OUT}/packages.txt" "KELVANE-PACKAGES-1\n${p_lines}${f_lines}")
