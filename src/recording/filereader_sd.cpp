// FileReader: SD-card recordings (".sdeeg").

#include "filereader.h"

#include <QDebug>

bool FileReader::openSDCardFile()
{
    emitOpeningFailed();
    return false;
}

void FileReader::readMilliSecondsSDCard(int) {}
void FileReader::goToSecondSDCard(int, int) {}
