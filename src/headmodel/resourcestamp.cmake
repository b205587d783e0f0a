# Writes the header that names the bundled head-model resources and their
# checksum, so that the object embedding them is rebuilt whenever they change.
file(SHA256 ${RCC} _sum)
file(WRITE ${HEADER}.tmp "#pragma once\n#define VEYRA_HEADMODEL_RCC_PATH \"${RCC}\"\n#define VEYRA_HEADMODEL_RCC_SHA256 \"${_sum}\"\n")
file(COPY_FILE ${HEADER}.tmp ${HEADER} ONLY_IF_DIFFERENT)
file(REMOVE ${HEADER}.tmp)
