#pragma once

#include <QHash>
#include <QString>

#include "protocolsessionconfiguration.h"
#include "protocolvalidationresult.h"

// Checks a stimulation protocol against the limits of the stimulator and of safe stimulation.
// firmwareVersion is the connected stimulator's firmware (0 when none is connected); it decides
// the rules for old firmware (1243 and below). checkWarnings adds the comfort warnings.
// Returns true when no error was recorded in result (warnings do not count). The
// configuration is not changed. The call is bounded in time for any input.
bool validateProtocolConfiguration(const ProtocolSessionConfiguration &configuration, int firmwareVersion,
                                   bool checkWarnings, ProtocolValidationResult &result);

// The Basic return percentages must add up to 96..100 %. Returns false for a configuration
// that is not Basic (recording nothing), otherwise whether result holds no error.
bool checkBasicReturnPercentages(const ProtocolSessionConfiguration &configuration, ProtocolValidationResult &result);

// Current density and short-ramp warnings. Returns whether result holds a warning afterwards.
bool checkComfortWarnings(const ProtocolSessionConfiguration &configuration, ProtocolValidationResult &result);

// The check to run before an online change is applied to a running stimulation: the changed
// configuration is validated with the connected device's firmware, so the old-firmware rules
// hold during a session as they do before it; no comfort warnings.
bool validateOnlineChange(const ProtocolSessionConfiguration &changed, int firmwareVersion);

// Message texts by key for Advanced and for Basic protocols; a missing key reads as empty.
const QHash<int, QString> &advancedValidationMessages();
const QHash<int, QString> &basicValidationMessages();

// Appends the messages of result, one line each, to out, using the Advanced table for
// protocolType 1 and the Basic one otherwise. Returns true when out is not empty.
bool renderValidationMessages(int protocolType, const ProtocolValidationResult &result, QString &out);
