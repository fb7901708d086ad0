# The archive extensions the program opens and the MIME type each one belongs to, in the order
# of the association settings. The desktop entry declares these types; the association code
# (app/platform/associations.cpp) keeps the same table.
set(NORVANE_HANDLED_TYPES
  ".ace=application/x-ace" ".arc=application/x-arc" ".arj=application/x-arj"
  ".bh=application/x-blakhole" ".cab=application/vnd.ms-cab-compressed" ".gz=application/gzip"
  ".jar=application/x-java-archive" ".lha=application/x-lha" ".lzh=application/x-lha"
  ".rar=application/vnd.rar" ".tar=application/x-tar" ".tgz=application/x-compressed-tar"
  ".uue=text/x-uuencode" ".uu=text/x-uuencode" ".xxe=application/x-xxencode"
  ".z=application/x-compress" ".zip=application/zip" ".zoo=application/x-zoo"
  ".vqz=application/x-vqz")
set(NORVANE_MIME_TYPES "")
foreach(entry ${NORVANE_HANDLED_TYPES})
  string(REGEX REPLACE "^[^=]*=" "" type "${entry}")
  if(NOT "${NORVANE_MIME_TYPES}" MATCHES "(^|;)${type};")
    string(APPEND NORVANE_MIME_TYPES "${type};")
  endif()
endforeach()
