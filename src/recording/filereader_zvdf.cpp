// FileReader: ZVDF recordings (header opening, records, header conversions).

#include "filereader.h"

#include <QDebug>

qint64 FileReader::binaryDataStart() const
{
    return (_ZVDFversion == QLatin1String("1.2") || _ZVDFversion == QLatin1String("1.3")) ? 10240 : 5120;
}

bool FileReader::openBinaryFile()
{
    emitOpeningFailed();
    return false;
}

void FileReader::readMilliSecondsBinary(int) {}
void FileReader::goToSecondBinary(int, int) {}
