/*
 * Declares the window that form tests build the generated GUI form on, so the form's by-name
 * connections reach stub slots instead of the real main window. A test calls buildForm() first,
 * then drives widgets and reads calls() to see which slots fired and with what argument, using
 * clearCalls() to start a fresh log between steps. When this class's meta-object is handed to
 * byNameSlots or slotsWithoutObject in formtree.cpp, these slot declarations are what they
 * inspect, so a declaration whose object is absent from the form shows up there.
 */
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// A forward declaration is enough: the class uses QTableWidgetItem only as a slot's pointer
// parameter.
class QTableWidgetItem;
// Forward-declared because the window holds its form only through the _ui pointer, so this header
// need not include the generated form code.
class Ui_GUI;

// Stands in for the main window in the form tests: it declares every slot the
// main window binds by name, with the same parameter types, and records each
// call instead of acting on it. The form is built by buildForm(), not by the
// constructor, so a test can watch (or prepare) the build.
class FormTestWindow : public QMainWindow
{
    Q_OBJECT

public:
    // One logged slot invocation; tests read a sequence of these through calls().
    struct Call
    {
        QString slot;      // e.g. "on_btnOpen_clicked"
        QVariant argument; // the single argument, invalid for none
    };

    explicit FormTestWindow(QWidget *parent = nullptr);
    ~FormTestWindow() override;

    // Runs Ui_GUI::setupUi on this window (once).
    void buildForm();
    // Runs Ui_GUI::retranslateUi on this window again.
    void retranslateForm();

    // Returns a reference to the live log rather than a copy, so it reflects later calls and is
    // emptied by clearCalls(); copy the vector to keep a snapshot.
    const QVector<Call> &calls() const { return _calls; }
    QStringList calledSlots() const;
    // Lets a test drop the entries logged so far, for example any produced while the form was
    // built, before the step it wants to observe.
    void clearCalls() { _calls.clear(); }

public slots:
    // Qt's connectSlotsByName binds on_<objectName>_<signal> to that signal of the child with that
    // object name and a matching signature, so both the name and the parameter types below must
    // match the form. Object names may contain underscores (btnOpen_2); slotsWithoutObject splits
    // at the last underscore, which works because Qt signal names have none.
    void on_tabWidget_currentChanged(int index);
    void on_cancel_clicked();
    void on_minimize_clicked();
    void on_maximize_clicked();
    void on_btnOpen_clicked();
    void on_btnOpen_2_clicked();
    void on_btnStart_clicked();
    void on_btnStop_clicked();
    void on_btnPgDown_clicked();
    void on_btnPgUp_clicked();
    void on_btnLeft_clicked();
    void on_btnRight_clicked();
    void on_btnExport_clicked();
    void on_txtTimeD_editingFinished();
    void on_zoomInXT_pressed();
    void on_zoomOutXT_pressed();
    void on_zoomInXT_released();
    void on_zoomOutXT_released();
    void on_zoomInYT_pressed();
    void on_zoomOutYT_pressed();
    void on_zoomInYT_released();
    void on_zoomOutYT_released();
    void on_autoscaleCh_clicked();
    void on_comboRefChan_currentIndexChanged(int index);
    void on_comboRefChan_2_currentIndexChanged(int index);
    // Each channel button needs its own slot because by-name binding matches one object name per
    // slot; a shared handler would have to be connected by hand.
    void on_btnChanE1_clicked();
    void on_btnChanE2_clicked();
    void on_btnChanE3_clicked();
    void on_btnChanE4_clicked();
    void on_btnChanE5_clicked();
    void on_btnChanE6_clicked();
    void on_btnChanE7_clicked();
    void on_btnChanE8_clicked();
    void on_btnChanE9_clicked();
    void on_btnChanE10_clicked();
    void on_btnChanE11_clicked();
    void on_btnChanE12_clicked();
    void on_btnChanE13_clicked();
    void on_btnChanE14_clicked();
    void on_btnChanE15_clicked();
    void on_btnChanE16_clicked();
    void on_btnChanE17_clicked();
    void on_btnChanE18_clicked();
    void on_btnChanE19_clicked();
    void on_btnChanE20_clicked();
    void on_btnChanE21_clicked();
    void on_btnChanE22_clicked();
    void on_btnChanE23_clicked();
    void on_btnChanE24_clicked();
    void on_btnChanE25_clicked();
    void on_btnChanE26_clicked();
    void on_btnChanE27_clicked();
    void on_btnChanE28_clicked();
    void on_btnChanE29_clicked();
    void on_btnChanE30_clicked();
    void on_btnChanE31_clicked();
    void on_btnChanE32_clicked();
    void on_btnChanADD_clicked();
    void on_btnChanACCX_clicked();
    void on_btnChanACCY_clicked();
    void on_btnChanACCZ_clicked();
    // The QString parameter selects QComboBox's text-carrying currentIndexChanged overload; an int
    // parameter, as in the other combo slots, binds the index overload instead.
    void on_cbxSChan1_currentIndexChanged(QString arg1);
    void on_cbxSChan2_currentIndexChanged(QString arg1);
    void on_cbxSChan3_currentIndexChanged(QString arg1);
    void on_cbxSChan4_currentIndexChanged(QString arg1);
    void on_cbxSChan5_currentIndexChanged(QString arg1);
    void on_cbxSChan6_currentIndexChanged(QString arg1);
    void on_cbxSChan7_currentIndexChanged(QString arg1);
    void on_cbxSChan8_currentIndexChanged(QString arg1);
    void on_btnGenerateReport_clicked();
    void on_comboBoxFeatureWindow_5_currentIndexChanged(int index);
    // The argument points to the table item that changed; the table owns it.
    void on_tableMarkers_itemChanged(QTableWidgetItem* item);
    void on_UpperFrecScrollBar_valueChanged(int value);
    void on_LowerFrecScrollBar_valueChanged(int value);
    void on_UpperFrecScrollBar_sliderReleased();
    void on_LowerFrecScrollBar_sliderReleased();
    void on_UpperFrecScrollBar_2_valueChanged(int value);
    void on_LowerFrecScrollBar_2_valueChanged(int value);
    void on_UpperFrecScrollBar_2_sliderReleased();
    void on_LowerFrecScrollBar_2_sliderReleased();
    void on_btnFilterEnable_clicked();
    void on_btnFilterEnable_2_clicked();
    void on_btnDelta_clicked();
    void on_btnTheta_clicked();
    void on_btnAlpha_clicked();
    void on_btnBeta_clicked();
    void on_btnGamma_clicked();
    void on_btnDefault_clicked();
    void on_btnDelta_3_clicked();
    void on_btnTheta_2_clicked();
    void on_btnAlpha_2_clicked();
    void on_btnBeta_2_clicked();
    void on_btnGamma_2_clicked();
    void on_btnDefault_2_clicked();
    void on_btnDelta_2_clicked();
    void on_btnDelta_4_clicked();
    void on_sliderFile_valueChanged(int value);
    void on_sliderFile_2_valueChanged(int value);
    void on_sliderFile_sliderPressed();
    void on_sliderFile_2_sliderPressed();
    void on_sliderFile_sliderReleased();
    void on_sliderFile_2_sliderReleased();
    void on_additionalChannelSlider_valueChanged(int value);
    void on_accelerometerSlider_valueChanged(int value);
    void on_tabMonitoring_currentChanged(int index);
    void on_comboChanSpectrum_currentIndexChanged(int index);
    void on_comboChanSP_currentIndexChanged(int index);
    void on_comboChanBPF_currentIndexChanged(int index);
    void on_spinSpectrumLimit_valueChanged(double value);
    // Both signals of one check box are bound: a user click emits clicked and stateChanged, so one
    // click can log two entries, while a programmatic setChecked emits only stateChanged.
    void on_checkSpectrumAuto_stateChanged(int state);
    void on_checkSpectrumAuto_clicked();
    void on_cbFFTPSD_currentIndexChanged(int index);
    // Unlike _2 to _5, this combo box binds the QString overload, so its calls carry the item text
    // instead of an index.
    void on_comboBoxFeatureWindow_currentIndexChanged(QString secPerWindow);
    void on_comboBoxFeatureWindow_2_currentIndexChanged(int index);
    void on_comboBoxFeatureWindow_3_currentIndexChanged(int index);
    void on_comboBoxFeatureWindow_4_currentIndexChanged(int index);
    void on_zoomInXSpectrum_pressed();
    void on_zoomOutXSpectrum_pressed();
    void on_zoomInXSP_pressed();
    void on_zoomOutXSP_pressed();
    void on_zoomInXBPF_pressed();
    void on_zoomOutXBPF_pressed();
    void on_zoomInXSpectrum_released();
    void on_zoomOutXSpectrum_released();
    void on_zoomInXSP_released();
    void on_zoomOutXSP_released();
    void on_zoomInXBPF_released();
    void on_zoomOutXBPF_released();
    void on_zoomInYChSpectrum_pressed();
    void on_zoomOutYChSpectrum_pressed();
    void on_zoomInYChSP_pressed();
    void on_zoomOutYChSP_pressed();
    void on_zoomInYChSpectrum_released();
    void on_zoomOutYChSpectrum_released();
    void on_zoomInYChSP_released();
    void on_zoomOutYChSP_released();
    void on_autoscaleChSpectrum_clicked();
    void on_autoscaleChSP_clicked();
    // Pressing Return in a line edit emits returnPressed and then editingFinished, so one Return
    // can log both slots of each pair below.
    void on_txtTimeSpectrum_returnPressed();
    void on_txtTimeSpectrum_editingFinished();
    void on_txtTimeSP_returnPressed();
    void on_txtTimeSP_editingFinished();
    void on_txtTimeBPF_returnPressed();
    void on_txtTimeBPF_editingFinished();
    void on_checkSpectrogramAuto_stateChanged(int state);
    void on_spinSpecHighLimit_valueChanged(double value);
    void on_spinSpecLowLimit_valueChanged(double value);
    void on_comboCMapSP_currentIndexChanged(int index);
    void on_cbBPF1_currentIndexChanged(int index);
    void on_cbBPF2_currentIndexChanged(int index);
    void on_cbBPF1_2_currentIndexChanged(int index);
    void on_cbBPF2_2_currentIndexChanged(int index);
    void on_spinB1fc1_valueChanged(double fc1);
    void on_spinB1fc2_valueChanged(double fc2);
    void on_spinB1fc1_2_valueChanged(double value);
    void on_spinB1fc2_2_valueChanged(double value);
    void on_cbShowElectrodes_toggled(bool checked);
    void on_cBSham_stateChanged(int arg1);
    void on_comboTypeStim1_currentIndexChanged(int index);
    void on_comboTypeStim2_currentIndexChanged(int index);
    void on_comboTypeStim3_currentIndexChanged(int index);
    void on_comboTypeStim4_currentIndexChanged(int index);
    void on_comboTypeStim5_currentIndexChanged(int index);
    void on_comboTypeStim6_currentIndexChanged(int index);
    void on_comboTypeStim7_currentIndexChanged(int index);
    void on_comboTypeStim8_currentIndexChanged(int index);
    void on_invertPolaritySlider_valueChanged(int value);
    void on_doubleSpinBoxDefFilterLow_valueChanged(double arg1);
    void on_doubleSpinBoxDefFilterUp_valueChanged(double arg1);
    void on_noiseFilterSlider_valueChanged(int value);
    void on_eogCorrectionSlider_valueChanged(int value);
    void on_recordEogCorrectionSlider_valueChanged(int value);
    void on_btnStartTrainingEOG_clicked();
    void on_pushAbortStim_clicked();
    void on_recordAdditionalChannelSlider_valueChanged(int value);
    void on_lblMACAdditional_textChanged();
    void on_recordAccelerometerSlider_valueChanged(int value);

private:
    // Private, so only the window's own members can add log entries; taking const char * lets each
    // slot pass its name as a literal.
    void record(const char *slot, const QVariant &argument);

    // Starts as null; it is the window's only link to its generated form.
    Ui_GUI *_ui = nullptr;
    // Backing vector returned by calls() and emptied by clearCalls().
    QVector<Call> _calls;
};
