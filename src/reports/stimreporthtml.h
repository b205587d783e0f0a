#pragma once

// Filling of the stimulation report page: the protocol's name and kind, its timing row,
// the electrode map over the cap picture, the Basic or Advanced stimulation table and the
// electric-field view images. Texts from the protocol go in HTML-escaped; missing targets
// are skipped silently.

#include "protocolelectrode.h"
#include "protocolsessionconfiguration.h"

#include <QString>

class QWebElement;

namespace stimreporthtml {

QString stimulationConfigurationText(const ProtocolSessionConfiguration &configuration);
void fillProtocolTemplateProfile(QWebElement &document, const ProtocolSessionConfiguration &configuration);

// Timing texts: "01:02:05" for 3725 s (wrapping at 24 hours); "30 sec."; "500Hz.";
// the tRNS filter name, empty for an unknown value (the cell then keeps its text).
QString durationText(int seconds);
QString trnsFilterText(int filtering);
void fillStimulationTiming(QWebElement &document, const ProtocolSessionConfiguration &configuration);

QString roleText(int protocolType, const ProtocolElectrode &electrode);
QString electrodeMapClass(int protocolType, const ProtocolElectrode &electrode);
QString electrodeMapMarker(const ProtocolElectrode &electrode, const ProtocolSessionConfiguration &configuration);
void appendElectrodeMapMarker(const ProtocolElectrode &electrode, QWebElement &map,
                              const ProtocolSessionConfiguration &configuration);

void advancedStimulationRow(const ProtocolElectrode &electrode, QString &row);
QString advancedStimulationTable(int count, const ProtocolSessionConfiguration &configuration);
void appendAdvancedStimulationTable(QWebElement &info, int count, const ProtocolSessionConfiguration &configuration);

QString basicStimulationCells(const ProtocolElectrode &electrode, int basicType);
void basicStimulationRow(const ProtocolElectrode &electrode, int basicType, QString &row);
QString basicStimulationHeader(int basicType);
QString basicStimulationCaption(int basicType);
QString basicStimulationTable(int count, const ProtocolSessionConfiguration &configuration);
void appendBasicStimulationTable(QWebElement &info, int count, const ProtocolSessionConfiguration &configuration);

void fillElectrodeSetup(QWebElement &document, int count, const ProtocolSessionConfiguration &configuration);
void fillStimulationInfo(QWebElement &document, int count, const ProtocolSessionConfiguration &configuration);

void setElectricFieldView(QWebElement &document, const QString &imageSource, const QString &selector,
                          const QString &caption);
void removeElectricFieldSections(QWebElement &document);
void setElectricFieldPageMargin(QWebElement &document);

} // namespace stimreporthtml
