#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The remote-control protocol spoken on the remote-control server's connection.
//
// Client to server: command bytes (128 to 255; only 200 to 222 are commands) and ASCII
// argument lines (characters 32 to 127) ended by LF, CR or NUL, parts separated by ";".
// Bytes 1 to 31 other than the line ends are ignored.
// Server to client: one status byte, the reply bytes 250 and 8, or Latin-1 text lines
// ended by "\n".
//
// Everything here is pure: the server feeds the received bytes through frameByte and
// hands the finished lines to the parsers below.

// The command bytes.
enum RemoteCommandCode : int {
    CODE_COMMAND_QUERY_STATUS = 200,
    CODE_COMMAND_START_EEG = 201,
    CODE_COMMAND_STOP_EEG = 202,
    CODE_COMMAND_LOAD_TEMPLATE = 203,
    CODE_COMMAND_ABORT_STIMULATION = 204,
    CODE_COMMAND_START_STIMULATION = 205,
    CODE_COMMAND_TRNS_FILTER = 206,
    CODE_COMMAND_DISABLE_TRNS_FILTER = 207,
    CODE_COMMAND_ONLINE_ATDCS_CHANGE = 208,
    CODE_COMMAND_ONLINE_ATACS_CHANGE = 209,
    CODE_COMMAND_ONLINE_FTACS_CHANGE = 210,
    CODE_COMMAND_ONLINE_PTACS_CHANGE = 211,
    CODE_COMMAND_ONLINE_TACS_CHANGE = 212,
    CODE_COMMAND_ONLINE_ATRNS_CHANGE = 213,
    CODE_COMMAND_UNLOAD_TEMPLATE = 214,
    CODE_COMMAND_READ_IMPEDANCES = 215,
    CODE_COMMAND_READ_CORVANE_VERSION = 216,
    CODE_COMMAND_ONLINE_ATDCS_PEAK = 217,
    CODE_COMMAND_ONLINE_ATACS_PEAK = 218,
    CODE_COMMAND_CORVANE_VERSION = 219,
    CODE_COMMAND_READ_CHANNELS = 220,
    CODE_COMMAND_START_MANUAL_IMPEDANCE_CHECK = 221,
    CODE_COMMAND_STOP_MANUAL_IMPEDANCE_CHECK = 222
};

// The status byte answered to a status query (250 is only ever sent as the reply to a
// version line, never stored).
enum RemoteStatusCode : quint8 {
    CODE_STATUS_IDLE = 230,
    CODE_STATUS_EEG_ON = 231,
    CODE_STATUS_EEG_OFF = 232,
    CODE_STATUS_TEMPLATE_NOT_LOADED = 233,
    CODE_STATUS_LOADING_TEMPLATE = 234,
    CODE_STATUS_PREPARING_STIMULATION = 235,
    CODE_STATUS_STIMULATION_READY = 236,
    CODE_STATUS_STIMULATING = 237,
    CODE_STATUS_FULL_STIMULATION = 238,
    CODE_STATUS_FULL_STIMULATION_END = 239,
    CODE_STATUS_STIMULATION_FINISHED = 240,
    CODE_STATUS_REMOTE_CONTROL_ALLOWED = 241,
    CODE_STATUS_REMOTE_CONTROL_REFUSED = 242,
    CODE_STATUS_STIMULATION_ABORTED = 243,
    CODE_STATUS_DEVICE_OFF = 244,
    CODE_STATUS_PRE_EEG = 245,
    CODE_STATUS_POST_EEG = 246,
    CODE_STATUS_FIRST_SHAM_FINISHED = 247,
    CODE_STATUS_EEG_RECORDING = 248,
    CODE_STATUS_SYNCHRONIZING = 249,
    CODE_STATUS_VERSION_RECEIVED = 250,
    CODE_STATUS_MANUAL_IMPEDANCE_CHECK_STARTED = 251,
    CODE_STATUS_IMPEDANCE_CHECK_FINISHED = 252,
    CODE_STATUS_MANUAL_IMPEDANCE_CHECK_STOPPED = 253,
    CODE_STATUS_IMPEDANCE_CHECK_ABORTED = 254
};

namespace RemoteProtocol {

constexpr int DefaultPort = 1235;
// Characters an argument line holds at most.
constexpr int LineCapacity = 1024;
// _lastCommand before any command of the current client.
constexpr int NoCommand = -1;
// Stimulation channels of the online changes and the impedance reply.
constexpr int Channels = 8;
// The channel count that command 220 reports, whatever device is attached.
constexpr char ReadChannelsReply = 8;
constexpr char VersionReceivedReply = char(CODE_STATUS_VERSION_RECEIVED);
// The server's answer to command 216.
extern const char *const ServerVersion;

// The argument line being received: a fixed buffer, nothing allocated per character.
struct LineBuffer {
    char chars[LineCapacity];
    int fill = 0;
    void clear() { fill = 0; }
};

enum class FrameStep {
    Dropped,     // a control byte that is not a line end, or a line end on an empty line
    Character,   // appended to the line
    LineEnded,   // a line is complete
    CommandByte  // a byte of 128 or more, left to the caller
};

// Handles one received byte. A character goes into the buffer; when the buffer already
// holds LineCapacity characters it is emptied first and *discarded gets the count it
// held (0 otherwise). A line end with a non-empty buffer yields the line in *line and
// empties the buffer. A command byte never touches the buffer.
FrameStep frameByte(LineBuffer &buffer, uchar byte, QString *line, int *discarded);

// Whether a byte names a command (200 to 222).
bool isCommand(int byte);
// Whether a value is a status the server stores (230 to 254 without 250).
bool isStoredStatus(int value);

// A line split at every ";", empty parts kept.
QStringList splitParts(const QString &line);
// A decimal integer; anything else (overflow included) reads as 0.
int readInt(const QString &part);
// A finite decimal number with "." as the decimal point; anything else reads as 0.
double readReal(const QString &part);

// The line of command 201. Missing parts are empty, so their flags are false; parts after
// the third are ignored. A flag is true only for exactly "true".
struct StartEEGArguments {
    QString patientName;
    bool recordEasy = false;
    bool recordEDF = false;
};
StartEEGArguments parseStartEEG(const QString &line);

// The line of an online change (commands 208 to 213, 217, 218).
struct OnlineChange {
    int operation = 0;
    int transitionTo = 0;
    int transitionStay = 0;
    int transitionFrom = 0;
    QVector<int> atdcs;
    QVector<int> atacs;
    QVector<double> ftacs;
    QVector<int> ptacs;
    QVector<int> atrns;
};
// The part count a command's line must have; 0 for a command that takes no change line.
int onlineChangePartCount(int command);
// Fills *change from the line; false (nothing filled) when the part count is wrong or the
// command carries no online change. *parts gets the line's part count.
bool parseOnlineChange(int command, const QString &line, OnlineChange *change, int *parts = nullptr);

// The line of command 206: exactly 102 parts, coefficients in parts 1 to 51 and the
// normalization in part 102. False (nothing filled) with any other count.
constexpr int TRNSFilterParts = 102;
constexpr int TRNSFilterCoefficients = 51;
bool parseTRNSFilter(const QString &line, QVector<int> *coefficients, int *normalization, int *parts = nullptr);

// The reply to command 215: the 8 values in decimal separated by ";", then "\n".
QByteArray impedanceText(const int (&values)[Channels]);
// The reply to command 216: the server version followed by "\n".
QByteArray versionReply();

} // namespace RemoteProtocol
