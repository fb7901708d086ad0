// What the two add dialogs share: the list of eight formats and the extension rules that choose
// an engine writer (DefineCompressor's substring search), and the option controls with the
// writer configuration an accepted dialog leaves behind. For the own format (vqz) the dialogs
// configure nothing; the caller reads the four option values instead.
#pragma once

#include "engine/detect/arc_type.h"
#include "session/engine_writer_settings.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace norvane {

class TfrmSetPassword;

// The format list, in its order: the item shown and the engine type whose row writes it (atNA
// for the own format at index 0).
struct CompressFormat {
    const char *item;
    TArcType type;
};
inline constexpr int kCompressFormatCount = 8;
extern const CompressFormat kCompressFormats[kCompressFormatCount];
inline constexpr int kOwnFormatIndex = 0;
inline constexpr int kBhIndex = 1;
inline constexpr int kGzIndex = 4;
inline constexpr int kZipIndex = 5;

// The list index DefineCompressor picks for an extension with its dot: the upper-cased text is
// searched in ".BH .CAB.LHA.LZH.ZIP.ZOO.GZ .TAR.JAR" and the position found decides; anything
// unknown (".ZOO", not found) is ZIP. A prefix matches the first entry it begins (".Z" is ZIP).
int DefineCompressorIndex(const QString &extension);
// The index of an extension ("zip", ".ZIP") among the eight items, or -1.
int FormatIndexOfExtension(const QString &extension);
// The extension of a path with its dot ("" when none).
QString ExtensionOf(const QString &path);
// Extensions of archives that are stored, not compressed: the engine's archive extensions but ".TAR".
QStringList StoredArchiveExtensions();
// The browse dialogs' filters: one per item ("zip 文件 (*.zip)").
QStringList FormatFilters();

// The checks both add dialogs make when the user accepts (the name is completed by the flows):
// an empty name (M222) or one on an optical disc (M248) is refused; a ".vqz" name is accepted at
// once; any other name gets one of the eight extensions and selects its writer (`unknownExtension`
// says what happens to a name whose extension is not among them). A name that exists while the
// name field is enabled (a new archive) is asked about with existsQuestion(name); No refuses. A yes
// no longer deletes the file here: the new archive replaces it once it is complete, so the flow
// learns it through replaceExisting (M225 when the file could not be replaced at all).
enum class UnknownExtension { ReplaceWithItem, AppendZip };
bool AcceptArchiveName(QWidget *dialog, QString &name, class TCompressOptions &options, bool nameEnabled,
                       UnknownExtension unknownExtension,
                       const std::function<QString(const QString &name)> &existsQuestion, bool &replaceExisting);

// The option page of both add dialogs. Object names are the designer's.
class TCompressOptions : public QWidget {
    Q_OBJECT
public:
    explicit TCompressOptions(QWidget *parent = nullptr);

    QLabel *lbArcType = nullptr;
    QComboBox *CBCompressFormat = nullptr;
    QLabel *lbCompress = nullptr;
    QComboBox *CBDeflateType = nullptr;
    QLabel *lbPath = nullptr;
    QComboBox *cbStoredDirs = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *rbLossy = nullptr;
    QRadioButton *rbLossless = nullptr;
    QPushButton *btnPassword = nullptr;
    // Out of the user's reach, as designed; they carry the values the writer gets.
    QCheckBox *cbRecurseDirs = nullptr;
    QCheckBox *cbStoreEmptySubDir = nullptr;
    QCheckBox *cbIncludeHiddenDirs = nullptr;
    QCheckBox *cbEncryptHeaders = nullptr;
    QLabel *lbDateAttr = nullptr;
    QComboBox *cbDateAttr = nullptr;
    QLabel *lbSwitch = nullptr;
    QComboBox *cbSwitch = nullptr;
    QLabel *Label5 = nullptr;
    QListWidget *cbMethod = nullptr;

    // Makes the writer of the extension the current one and selects its item.
    void DefineCompressor(const QString &extension);
    // The writer chosen (None for the own format).
    engine::WriterClass Compressor() const { return compressor_; }
    // The default method of the chosen writer is deflate (the strength list only means deflate).
    bool CompressorDeflates() const;
    int FormatIndex() const;
    void SetFormatIndex(int index);  // without the change handling
    // Selects the item and adapts the page as a change by the user does (FormatChanged follows).
    void SelectFormat(int index);

    // Texts from the catalogue; the lists keep their selected indexes.
    void ReloadTexts();

    // Own format: strength 0-3, path mode 1-3, 1 for lossy images, 0 for recursion.
    int Level() const;
    int PathMode() const;
    int ImageMode() const;
    int NoRecurse() const;

    // The writer configuration for the file list (full paths, folders with a trailing '/').
    // includeHiddenDirs: the add dialog always includes them; the new-archive dialog asks its box.
    session::EngineWriterSettings WriterSettings(const QStringList &files, const QString &archive,
                                                 bool includeHiddenDirs) const;

    TfrmSetPassword *PasswordDialog = nullptr;

signals:
    // The format list changed through the user (or a browse): the dialog adapts its name field.
    void FormatChanged(int index);

private:
    void InitializeNewCompressComponent();
    void ShowPasswordDialog();

    engine::WriterClass compressor_ = engine::WriterClass::None;
    TArcType compressorType_ = atNA;
    bool changing_ = false;
};

}  // namespace norvane
