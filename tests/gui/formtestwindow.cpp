/*
 * Gives tests a main window that loads the generated GUI form and logs every named slot the form's
 * widgets trigger, without running any real handling. buildForm creates the Ui_GUI object once and
 * calls its setupUi. In uic-generated code, setupUi connects each on_<object>_<signal> slot
 * declared here to the widget with that object name. retranslateForm reapplies the form's texts
 * once the form exists. Each slot only passes its own name, and its argument if it has one, to
 * record, which appends the pair to _calls in arrival order; calledSlots reads back just the
 * names, so a test can drive a widget and check which slots fired, how often and in what order.
 */
#include "formtestwindow.h"

// The form has a page named "Spectrogram", and the spectrogram store is a class
// of that name: both must live in one translation unit, as in the main window.
#include "widgets/spectrogram.h"

#include "ui_gui.h"

// The constructor builds nothing, so the form and its slot connections exist only after buildForm.
// A test can create the window and decide when the widgets appear.
FormTestWindow::FormTestWindow(QWidget *parent)
    : QMainWindow(parent)
{
}

FormTestWindow::~FormTestWindow()
{
    // Deleting _ui frees only the Ui_GUI object that holds pointers into the form. The widgets
    // that setupUi created are children of this window, and QObject parenting destroys them along
    // with it. If buildForm never ran, _ui is null and deleting it does nothing.
    delete _ui;
}

void FormTestWindow::buildForm()
{
    // Returning early keeps setupUi to one run per window. A second run would build a second
    // widget tree and connect every slot again, so each signal would then be recorded twice.
    if (_ui)
        return;
    _ui = new Ui_GUI;
    // setupUi takes this window as the parent of everything it creates, which is why the
    // destructor does not delete the widgets one by one.
    _ui->setupUi(this);
}

void FormTestWindow::retranslateForm()
{
    // Before buildForm there are no widgets to retranslate, so the call is then a no-op rather
    // than a null dereference.
    if (_ui)
        _ui->retranslateUi(this);
}

// Names come back in the order record appended them, and repeats are kept, so two clicks on one
// button give two equal entries. The recorded arguments are dropped here. If no slot has fired,
// the list is empty.
QStringList FormTestWindow::calledSlots() const
{
    QStringList names;
    for (const Call &call : _calls)
        names << call.slot;
    return names;
}

// The log only grows, because nothing in this file clears _calls. The slot string is converted
// with fromLatin1 since every caller passes a plain ASCII literal. It must match the calling
// function's name exactly, because calledSlots reports this string and not anything Qt knows about
// the slot.
void FormTestWindow::record(const char *slot, const QVariant &argument)
{
    // An argumentless slot passes a default QVariant, which is invalid, so a test can tell "no
    // argument" apart from an argument of 0 or false.
    _calls.append({QString::fromLatin1(slot), argument});
}

// Signals that carry an int, such as a tab or combo index, store it as an int QVariant. For
// example, switching to tab 2 records the pair on_tabWidget_currentChanged and 2.
void FormTestWindow::on_tabWidget_currentChanged(int index) { record("on_tabWidget_currentChanged", QVariant::fromValue(index)); }
// Clicked slots are declared without the bool that clicked can carry. connectSlotsByName accepts a
// slot with fewer parameters than its signal, so these still connect and log an empty argument.
void FormTestWindow::on_cancel_clicked() { record("on_cancel_clicked", QVariant()); }
void FormTestWindow::on_minimize_clicked() { record("on_minimize_clicked", QVariant()); }
void FormTestWindow::on_maximize_clicked() { record("on_maximize_clicked", QVariant()); }
void FormTestWindow::on_btnOpen_clicked() { record("on_btnOpen_clicked", QVariant()); }
// The _2 suffix is part of the widget's object name. The recorded string carries it too, otherwise
// the two open buttons would look the same in the log.
void FormTestWindow::on_btnOpen_2_clicked() { record("on_btnOpen_2_clicked", QVariant()); }
void FormTestWindow::on_btnStart_clicked() { record("on_btnStart_clicked", QVariant()); }
void FormTestWindow::on_btnStop_clicked() { record("on_btnStop_clicked", QVariant()); }
void FormTestWindow::on_btnPgDown_clicked() { record("on_btnPgDown_clicked", QVariant()); }
void FormTestWindow::on_btnPgUp_clicked() { record("on_btnPgUp_clicked", QVariant()); }
void FormTestWindow::on_btnLeft_clicked() { record("on_btnLeft_clicked", QVariant()); }
void FormTestWindow::on_btnRight_clicked() { record("on_btnRight_clicked", QVariant()); }
void FormTestWindow::on_btnExport_clicked() { record("on_btnExport_clicked", QVariant()); }
void FormTestWindow::on_txtTimeD_editingFinished() { record("on_txtTimeD_editingFinished", QVariant()); }
// Press and release are logged as separate entries, so a test sees both, in the order the signals
// fire, rather than a single click.
void FormTestWindow::on_zoomInXT_pressed() { record("on_zoomInXT_pressed", QVariant()); }
void FormTestWindow::on_zoomOutXT_pressed() { record("on_zoomOutXT_pressed", QVariant()); }
void FormTestWindow::on_zoomInXT_released() { record("on_zoomInXT_released", QVariant()); }
void FormTestWindow::on_zoomOutXT_released() { record("on_zoomOutXT_released", QVariant()); }
void FormTestWindow::on_zoomInYT_pressed() { record("on_zoomInYT_pressed", QVariant()); }
void FormTestWindow::on_zoomOutYT_pressed() { record("on_zoomOutYT_pressed", QVariant()); }
void FormTestWindow::on_zoomInYT_released() { record("on_zoomInYT_released", QVariant()); }
void FormTestWindow::on_zoomOutYT_released() { record("on_zoomOutYT_released", QVariant()); }
void FormTestWindow::on_autoscaleCh_clicked() { record("on_autoscaleCh_clicked", QVariant()); }
void FormTestWindow::on_comboRefChan_currentIndexChanged(int index) { record("on_comboRefChan_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboRefChan_2_currentIndexChanged(int index) { record("on_comboRefChan_2_currentIndexChanged", QVariant::fromValue(index)); }
// Each numbered channel button needs its own slot because connectSlotsByName binds by exact object
// name. A button added to the form without a matching slot here is simply not connected and never
// shows up in the log.
void FormTestWindow::on_btnChanE1_clicked() { record("on_btnChanE1_clicked", QVariant()); }
void FormTestWindow::on_btnChanE2_clicked() { record("on_btnChanE2_clicked", QVariant()); }
void FormTestWindow::on_btnChanE3_clicked() { record("on_btnChanE3_clicked", QVariant()); }
void FormTestWindow::on_btnChanE4_clicked() { record("on_btnChanE4_clicked", QVariant()); }
void FormTestWindow::on_btnChanE5_clicked() { record("on_btnChanE5_clicked", QVariant()); }
void FormTestWindow::on_btnChanE6_clicked() { record("on_btnChanE6_clicked", QVariant()); }
void FormTestWindow::on_btnChanE7_clicked() { record("on_btnChanE7_clicked", QVariant()); }
void FormTestWindow::on_btnChanE8_clicked() { record("on_btnChanE8_clicked", QVariant()); }
void FormTestWindow::on_btnChanE9_clicked() { record("on_btnChanE9_clicked", QVariant()); }
void FormTestWindow::on_btnChanE10_clicked() { record("on_btnChanE10_clicked", QVariant()); }
void FormTestWindow::on_btnChanE11_clicked() { record("on_btnChanE11_clicked", QVariant()); }
void FormTestWindow::on_btnChanE12_clicked() { record("on_btnChanE12_clicked", QVariant()); }
void FormTestWindow::on_btnChanE13_clicked() { record("on_btnChanE13_clicked", QVariant()); }
void FormTestWindow::on_btnChanE14_clicked() { record("on_btnChanE14_clicked", QVariant()); }
void FormTestWindow::on_btnChanE15_clicked() { record("on_btnChanE15_clicked", QVariant()); }
void FormTestWindow::on_btnChanE16_clicked() { record("on_btnChanE16_clicked", QVariant()); }
void FormTestWindow::on_btnChanE17_clicked() { record("on_btnChanE17_clicked", QVariant()); }
void FormTestWindow::on_btnChanE18_clicked() { record("on_btnChanE18_clicked", QVariant()); }
void FormTestWindow::on_btnChanE19_clicked() { record("on_btnChanE19_clicked", QVariant()); }
void FormTestWindow::on_btnChanE20_clicked() { record("on_btnChanE20_clicked", QVariant()); }
void FormTestWindow::on_btnChanE21_clicked() { record("on_btnChanE21_clicked", QVariant()); }
void FormTestWindow::on_btnChanE22_clicked() { record("on_btnChanE22_clicked", QVariant()); }
void FormTestWindow::on_btnChanE23_clicked() { record("on_btnChanE23_clicked", QVariant()); }
void FormTestWindow::on_btnChanE24_clicked() { record("on_btnChanE24_clicked", QVariant()); }
void FormTestWindow::on_btnChanE25_clicked() { record("on_btnChanE25_clicked", QVariant()); }
void FormTestWindow::on_btnChanE26_clicked() { record("on_btnChanE26_clicked", QVariant()); }
void FormTestWindow::on_btnChanE27_clicked() { record("on_btnChanE27_clicked", QVariant()); }
void FormTestWindow::on_btnChanE28_clicked() { record("on_btnChanE28_clicked", QVariant()); }
void FormTestWindow::on_btnChanE29_clicked() { record("on_btnChanE29_clicked", QVariant()); }
void FormTestWindow::on_btnChanE30_clicked() { record("on_btnChanE30_clicked", QVariant()); }
void FormTestWindow::on_btnChanE31_clicked() { record("on_btnChanE31_clicked", QVariant()); }
void FormTestWindow::on_btnChanE32_clicked() { record("on_btnChanE32_clicked", QVariant()); }
void FormTestWindow::on_btnChanADD_clicked() { record("on_btnChanADD_clicked", QVariant()); }
void FormTestWindow::on_btnChanACCX_clicked() { record("on_btnChanACCX_clicked", QVariant()); }
void FormTestWindow::on_btnChanACCY_clicked() { record("on_btnChanACCY_clicked", QVariant()); }
void FormTestWindow::on_btnChanACCZ_clicked() { record("on_btnChanACCZ_clicked", QVariant()); }
// These slots take a QString, so they bind to a currentIndexChanged signal that carries the item
// text rather than the int index, and the text is what gets logged. If the combo box offers no
// such signal, the slot stays unconnected and Qt warns that no matching signal was found.
void FormTestWindow::on_cbxSChan1_currentIndexChanged(QString arg1) { record("on_cbxSChan1_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan2_currentIndexChanged(QString arg1) { record("on_cbxSChan2_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan3_currentIndexChanged(QString arg1) { record("on_cbxSChan3_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan4_currentIndexChanged(QString arg1) { record("on_cbxSChan4_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan5_currentIndexChanged(QString arg1) { record("on_cbxSChan5_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan6_currentIndexChanged(QString arg1) { record("on_cbxSChan6_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan7_currentIndexChanged(QString arg1) { record("on_cbxSChan7_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_cbxSChan8_currentIndexChanged(QString arg1) { record("on_cbxSChan8_currentIndexChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_btnGenerateReport_clicked() { record("on_btnGenerateReport_clicked", QVariant()); }
void FormTestWindow::on_comboBoxFeatureWindow_5_currentIndexChanged(int index) { record("on_comboBoxFeatureWindow_5_currentIndexChanged", QVariant::fromValue(index)); }
// Only the item's address is logged, as an integer, so a test can compare it with the item it
// edited. The log never dereferences it, so the entry stays harmless after the table deletes the
// item.
void FormTestWindow::on_tableMarkers_itemChanged(QTableWidgetItem* item) { record("on_tableMarkers_itemChanged", QVariant::fromValue(reinterpret_cast<quintptr>(item))); }
// Dragging a scrollbar yields one valueChanged entry per value step, each with the new value.
// Letting go of the handle adds a single sliderReleased entry with no argument.
void FormTestWindow::on_UpperFrecScrollBar_valueChanged(int value) { record("on_UpperFrecScrollBar_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_LowerFrecScrollBar_valueChanged(int value) { record("on_LowerFrecScrollBar_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_UpperFrecScrollBar_sliderReleased() { record("on_UpperFrecScrollBar_sliderReleased", QVariant()); }
void FormTestWindow::on_LowerFrecScrollBar_sliderReleased() { record("on_LowerFrecScrollBar_sliderReleased", QVariant()); }
void FormTestWindow::on_UpperFrecScrollBar_2_valueChanged(int value) { record("on_UpperFrecScrollBar_2_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_LowerFrecScrollBar_2_valueChanged(int value) { record("on_LowerFrecScrollBar_2_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_UpperFrecScrollBar_2_sliderReleased() { record("on_UpperFrecScrollBar_2_sliderReleased", QVariant()); }
void FormTestWindow::on_LowerFrecScrollBar_2_sliderReleased() { record("on_LowerFrecScrollBar_2_sliderReleased", QVariant()); }
void FormTestWindow::on_btnFilterEnable_clicked() { record("on_btnFilterEnable_clicked", QVariant()); }
void FormTestWindow::on_btnFilterEnable_2_clicked() { record("on_btnFilterEnable_2_clicked", QVariant()); }
void FormTestWindow::on_btnDelta_clicked() { record("on_btnDelta_clicked", QVariant()); }
void FormTestWindow::on_btnTheta_clicked() { record("on_btnTheta_clicked", QVariant()); }
void FormTestWindow::on_btnAlpha_clicked() { record("on_btnAlpha_clicked", QVariant()); }
void FormTestWindow::on_btnBeta_clicked() { record("on_btnBeta_clicked", QVariant()); }
void FormTestWindow::on_btnGamma_clicked() { record("on_btnGamma_clicked", QVariant()); }
void FormTestWindow::on_btnDefault_clicked() { record("on_btnDefault_clicked", QVariant()); }
void FormTestWindow::on_btnDelta_3_clicked() { record("on_btnDelta_3_clicked", QVariant()); }
void FormTestWindow::on_btnTheta_2_clicked() { record("on_btnTheta_2_clicked", QVariant()); }
void FormTestWindow::on_btnAlpha_2_clicked() { record("on_btnAlpha_2_clicked", QVariant()); }
void FormTestWindow::on_btnBeta_2_clicked() { record("on_btnBeta_2_clicked", QVariant()); }
void FormTestWindow::on_btnGamma_2_clicked() { record("on_btnGamma_2_clicked", QVariant()); }
void FormTestWindow::on_btnDefault_2_clicked() { record("on_btnDefault_2_clicked", QVariant()); }
void FormTestWindow::on_btnDelta_2_clicked() { record("on_btnDelta_2_clicked", QVariant()); }
void FormTestWindow::on_btnDelta_4_clicked() { record("on_btnDelta_4_clicked", QVariant()); }
// Like the frequency scrollbars, the file sliders log pressed and released apart from every value
// change. A test can therefore check that the value entries fall between the two.
void FormTestWindow::on_sliderFile_valueChanged(int value) { record("on_sliderFile_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_sliderFile_2_valueChanged(int value) { record("on_sliderFile_2_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_sliderFile_sliderPressed() { record("on_sliderFile_sliderPressed", QVariant()); }
void FormTestWindow::on_sliderFile_2_sliderPressed() { record("on_sliderFile_2_sliderPressed", QVariant()); }
void FormTestWindow::on_sliderFile_sliderReleased() { record("on_sliderFile_sliderReleased", QVariant()); }
void FormTestWindow::on_sliderFile_2_sliderReleased() { record("on_sliderFile_2_sliderReleased", QVariant()); }
void FormTestWindow::on_additionalChannelSlider_valueChanged(int value) { record("on_additionalChannelSlider_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_accelerometerSlider_valueChanged(int value) { record("on_accelerometerSlider_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_tabMonitoring_currentChanged(int index) { record("on_tabMonitoring_currentChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboChanSpectrum_currentIndexChanged(int index) { record("on_comboChanSpectrum_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboChanSP_currentIndexChanged(int index) { record("on_comboChanSP_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboChanBPF_currentIndexChanged(int index) { record("on_comboChanBPF_currentIndexChanged", QVariant::fromValue(index)); }
// Double spin boxes store their value as a double QVariant, so a test should read it back as a
// double, not an int.
void FormTestWindow::on_spinSpectrumLimit_valueChanged(double value) { record("on_spinSpectrumLimit_valueChanged", QVariant::fromValue(value)); }
// stateChanged passes the check state as an int: 0 for unchecked and 2 for checked, using the
// standard Qt::CheckState values. The clicked slot below logs nothing, so one user click on this
// box can leave two entries.
void FormTestWindow::on_checkSpectrumAuto_stateChanged(int state) { record("on_checkSpectrumAuto_stateChanged", QVariant::fromValue(state)); }
void FormTestWindow::on_checkSpectrumAuto_clicked() { record("on_checkSpectrumAuto_clicked", QVariant()); }
void FormTestWindow::on_cbFFTPSD_currentIndexChanged(int index) { record("on_cbFFTPSD_currentIndexChanged", QVariant::fromValue(index)); }
// Unlike its numbered siblings, this combo logs the selected text instead of the index.
void FormTestWindow::on_comboBoxFeatureWindow_currentIndexChanged(QString secPerWindow) { record("on_comboBoxFeatureWindow_currentIndexChanged", QVariant::fromValue(secPerWindow)); }
void FormTestWindow::on_comboBoxFeatureWindow_2_currentIndexChanged(int index) { record("on_comboBoxFeatureWindow_2_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboBoxFeatureWindow_3_currentIndexChanged(int index) { record("on_comboBoxFeatureWindow_3_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboBoxFeatureWindow_4_currentIndexChanged(int index) { record("on_comboBoxFeatureWindow_4_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_zoomInXSpectrum_pressed() { record("on_zoomInXSpectrum_pressed", QVariant()); }
void FormTestWindow::on_zoomOutXSpectrum_pressed() { record("on_zoomOutXSpectrum_pressed", QVariant()); }
void FormTestWindow::on_zoomInXSP_pressed() { record("on_zoomInXSP_pressed", QVariant()); }
void FormTestWindow::on_zoomOutXSP_pressed() { record("on_zoomOutXSP_pressed", QVariant()); }
void FormTestWindow::on_zoomInXBPF_pressed() { record("on_zoomInXBPF_pressed", QVariant()); }
void FormTestWindow::on_zoomOutXBPF_pressed() { record("on_zoomOutXBPF_pressed", QVariant()); }
void FormTestWindow::on_zoomInXSpectrum_released() { record("on_zoomInXSpectrum_released", QVariant()); }
void FormTestWindow::on_zoomOutXSpectrum_released() { record("on_zoomOutXSpectrum_released", QVariant()); }
void FormTestWindow::on_zoomInXSP_released() { record("on_zoomInXSP_released", QVariant()); }
void FormTestWindow::on_zoomOutXSP_released() { record("on_zoomOutXSP_released", QVariant()); }
void FormTestWindow::on_zoomInXBPF_released() { record("on_zoomInXBPF_released", QVariant()); }
void FormTestWindow::on_zoomOutXBPF_released() { record("on_zoomOutXBPF_released", QVariant()); }
void FormTestWindow::on_zoomInYChSpectrum_pressed() { record("on_zoomInYChSpectrum_pressed", QVariant()); }
void FormTestWindow::on_zoomOutYChSpectrum_pressed() { record("on_zoomOutYChSpectrum_pressed", QVariant()); }
void FormTestWindow::on_zoomInYChSP_pressed() { record("on_zoomInYChSP_pressed", QVariant()); }
void FormTestWindow::on_zoomOutYChSP_pressed() { record("on_zoomOutYChSP_pressed", QVariant()); }
void FormTestWindow::on_zoomInYChSpectrum_released() { record("on_zoomInYChSpectrum_released", QVariant()); }
void FormTestWindow::on_zoomOutYChSpectrum_released() { record("on_zoomOutYChSpectrum_released", QVariant()); }
void FormTestWindow::on_zoomInYChSP_released() { record("on_zoomInYChSP_released", QVariant()); }
void FormTestWindow::on_zoomOutYChSP_released() { record("on_zoomOutYChSP_released", QVariant()); }
void FormTestWindow::on_autoscaleChSpectrum_clicked() { record("on_autoscaleChSpectrum_clicked", QVariant()); }
void FormTestWindow::on_autoscaleChSP_clicked() { record("on_autoscaleChSP_clicked", QVariant()); }
// The Return key and the end of editing are distinct signals logged under distinct names. A test
// can tell them apart even when one key press emits both.
void FormTestWindow::on_txtTimeSpectrum_returnPressed() { record("on_txtTimeSpectrum_returnPressed", QVariant()); }
void FormTestWindow::on_txtTimeSpectrum_editingFinished() { record("on_txtTimeSpectrum_editingFinished", QVariant()); }
void FormTestWindow::on_txtTimeSP_returnPressed() { record("on_txtTimeSP_returnPressed", QVariant()); }
void FormTestWindow::on_txtTimeSP_editingFinished() { record("on_txtTimeSP_editingFinished", QVariant()); }
void FormTestWindow::on_txtTimeBPF_returnPressed() { record("on_txtTimeBPF_returnPressed", QVariant()); }
void FormTestWindow::on_txtTimeBPF_editingFinished() { record("on_txtTimeBPF_editingFinished", QVariant()); }
void FormTestWindow::on_checkSpectrogramAuto_stateChanged(int state) { record("on_checkSpectrogramAuto_stateChanged", QVariant::fromValue(state)); }
void FormTestWindow::on_spinSpecHighLimit_valueChanged(double value) { record("on_spinSpecHighLimit_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_spinSpecLowLimit_valueChanged(double value) { record("on_spinSpecLowLimit_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_comboCMapSP_currentIndexChanged(int index) { record("on_comboCMapSP_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_cbBPF1_currentIndexChanged(int index) { record("on_cbBPF1_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_cbBPF2_currentIndexChanged(int index) { record("on_cbBPF2_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_cbBPF1_2_currentIndexChanged(int index) { record("on_cbBPF1_2_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_cbBPF2_2_currentIndexChanged(int index) { record("on_cbBPF2_2_currentIndexChanged", QVariant::fromValue(index)); }
// Parameter names differ between these slots, but only the types matter for the connection. Each
// value is stored as a double.
void FormTestWindow::on_spinB1fc1_valueChanged(double fc1) { record("on_spinB1fc1_valueChanged", QVariant::fromValue(fc1)); }
void FormTestWindow::on_spinB1fc2_valueChanged(double fc2) { record("on_spinB1fc2_valueChanged", QVariant::fromValue(fc2)); }
void FormTestWindow::on_spinB1fc1_2_valueChanged(double value) { record("on_spinB1fc1_2_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_spinB1fc2_2_valueChanged(double value) { record("on_spinB1fc2_2_valueChanged", QVariant::fromValue(value)); }
// toggled passes the new checked state as a bool, so a test reads true or false here rather than a
// CheckState int.
void FormTestWindow::on_cbShowElectrodes_toggled(bool checked) { record("on_cbShowElectrodes_toggled", QVariant::fromValue(checked)); }
void FormTestWindow::on_cBSham_stateChanged(int arg1) { record("on_cBSham_stateChanged", QVariant::fromValue(arg1)); }
// Each of the eight stimulation-type combos has its own slot and its own name in the log, with the
// int index as argument. None of them share a handler.
void FormTestWindow::on_comboTypeStim1_currentIndexChanged(int index) { record("on_comboTypeStim1_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim2_currentIndexChanged(int index) { record("on_comboTypeStim2_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim3_currentIndexChanged(int index) { record("on_comboTypeStim3_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim4_currentIndexChanged(int index) { record("on_comboTypeStim4_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim5_currentIndexChanged(int index) { record("on_comboTypeStim5_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim6_currentIndexChanged(int index) { record("on_comboTypeStim6_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim7_currentIndexChanged(int index) { record("on_comboTypeStim7_currentIndexChanged", QVariant::fromValue(index)); }
void FormTestWindow::on_comboTypeStim8_currentIndexChanged(int index) { record("on_comboTypeStim8_currentIndexChanged", QVariant::fromValue(index)); }
// The slider value is logged unchanged, with no mapping to an on/off state, so a test compares it
// with the raw slider position.
void FormTestWindow::on_invertPolaritySlider_valueChanged(int value) { record("on_invertPolaritySlider_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_doubleSpinBoxDefFilterLow_valueChanged(double arg1) { record("on_doubleSpinBoxDefFilterLow_valueChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_doubleSpinBoxDefFilterUp_valueChanged(double arg1) { record("on_doubleSpinBoxDefFilterUp_valueChanged", QVariant::fromValue(arg1)); }
void FormTestWindow::on_noiseFilterSlider_valueChanged(int value) { record("on_noiseFilterSlider_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_eogCorrectionSlider_valueChanged(int value) { record("on_eogCorrectionSlider_valueChanged", QVariant::fromValue(value)); }
void FormTestWindow::on_recordEogCorrectionSlider_valueChanged(int value) { record("on_recordEogCorrectionSlider_valueChanged", QVariant::fromValue(value)); }
// Like every other handler here, starting EOG training only adds a log entry; no training happens
// in this window.
void FormTestWindow::on_btnStartTrainingEOG_clicked() { record("on_btnStartTrainingEOG_clicked", QVariant()); }
void FormTestWindow::on_pushAbortStim_clicked() { record("on_pushAbortStim_clicked", QVariant()); }
void FormTestWindow::on_recordAdditionalChannelSlider_valueChanged(int value) { record("on_recordAdditionalChannelSlider_valueChanged", QVariant::fromValue(value)); }
// No argument is taken, so even if the signal carries the new text, only the fact that the text
// changed is logged.
void FormTestWindow::on_lblMACAdditional_textChanged() { record("on_lblMACAdditional_textChanged", QVariant()); }
// Like every slot above, this one only records. Adding a handler means a new on_<object>_<signal>
// slot with a matching name string, because nothing here reacts to the value itself.
void FormTestWindow::on_recordAccelerometerSlider_valueChanged(int value) { record("on_recordAccelerometerSlider_valueChanged", QVariant::fromValue(value)); }
