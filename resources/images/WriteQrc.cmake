# Writes a .qrc listing every file of IMAGES_DIR under the prefix /images.
file(GLOB images RELATIVE ${IMAGES_DIR} ${IMAGES_DIR}/*.png)
list(SORT images)
set(body "<RCC>\n  <qresource prefix=\"/images\">\n")
foreach(image IN LISTS images)
  string(APPEND body "    <file alias=\"${image}\">images/${image}</file>\n")
endforeach()
string(APPEND body "  </qresource>\n</RCC>\n")
file(WRITE ${QRC} "${body}")
