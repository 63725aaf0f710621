# The detection script of one build: the template with the SHA-256 of the build's catalogue and the
# program's version written in.
# cmake -DTEMPLATE=<Detect-Kelvane.ps1.in> -DCATALOGUE=<the payload's catalogue> -DVERSION=<version> -DOUTPUT=<.ps1>
#       -P detection_script.cmake
file(SHA256 "${CATALOGUE}" KELVANE_CATALOGUE_SHA256)
set(KELVANE_VERSION "${VERSION}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
