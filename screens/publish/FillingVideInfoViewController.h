#pragma once

#include "FillingVideoInfoHandoff.h"
#include "GameData.h"
#include "GameNavService.h"
#include "ProgressHUD.h"
#include "UploadUrlService.h"
#include "IZValueSelectorView.h"
#include "ServiceBaseDelegate.h"
#include "VideoUploadPackage.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class Button;
class ImageView;
class QTextEdit;
class ScrollView;
class TextField;
struct Notification;

// The form on which a user describes a trimmed video before publishing it: title, category (or a
// game of the mobile-game site), introduction and tags. Submitting builds the upload package,
// asks the web API for the upload address and hands the task to the upload engine, or to the
// cellular-data prompt on a mobile network. What the user typed is kept in the video's VideoInfo
// row, so a later visit starts prefilled.
class FillingVideInfoViewController : public ViewController,
                                      public FillingVideoInfoHandoff,
                                      public ServiceBaseDelegate,
                                      public IZValueSelectorViewDataSource,
                                      public IZValueSelectorViewDelegate {
    Q_OBJECT
public:
    FillingVideInfoViewController();
    ~FillingVideInfoViewController() override;

    // The saved video; its file name is the VideoInfo key.
    void setVideoPath(const QString& path) override { videoPath_ = path; }
    QString videoPath() const { return videoPath_; }
    // The kept range to re-encode (without one, the saved video from startTime to stopTime).
    void setInputAsset(const MediaComposition& asset) override { inputAsset_ = asset; }
    void setStartTime(double seconds) override { startTime_ = seconds; }
    void setStopTime(double seconds) override { stopTime_ = seconds; }

    // A free path: "_1" goes before the extension while the path is taken.
    static QString renameForPath(const QString& path);
    // The tag rule: at most three space-separated tags of at most 7 characters each.
    static QString tagRulerText(const QString& text);
    static constexpr int kTitleMaxLength = 18;
    static constexpr int kIntroduceMaxLength = 200;

    void back();
    void categoryButtonAction();
    void categoryPickerConfirmButtonAction();
    void categoryPickerCancelButtonAction();
    // The game chosen in the game picker.
    void SelectGame(const GameData& game);
    void distributeToTolvoAction();
    void saveNewVideoAndXmlWithPath(const QString& workPath);
    void startPrepareUpload(const QString& workPath);
    void uploadFile();

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;

    int numberOfRowsInSelector(IZValueSelectorView* selector) override;
    int rowHeightInSelector(IZValueSelectorView*) override { return 40; }
    int rowWidthInSelector(IZValueSelectorView*) override { return 0; }
    QWidget* viewForRowAtIndex(IZValueSelectorView* selector, int index) override;
    QRect rectForSelectionInSelector(IZValueSelectorView* selector) override;
    void didSelectRowAtIndex(IZValueSelectorView* selector, int index) override;

    // Outlets, for the storyboard's wiring and for tests.
    TextField* titleTextField() const { return titleTextField_; }
    TextField* categoryTextField() const { return categoryTextField_; }
    QTextEdit* introTextView() const { return introTextView_; }
    TextField* tagTextField() const { return tagTextField_; }
    Button* submitButton() const { return submitButton_; }
    QWidget* categoryPickerView() const { return categoryPickerView_; }
    IZValueSelectorView* parentCategoryPicker() const { return parentCategoryPicker_; }
    IZValueSelectorView* subCategoryPicker() const { return subCategoryPicker_; }
    QString introducePlaceholder() const { return introducePlaceholder_; }

    const QList<GameData>& parentCategoryDataArray() const { return parentCategoryDataArray_; }
    int needToSync() const { return needToSync_; }
    QString categoryId() const { return categoryId_; }
    QString categoryName() const { return categoryName_; }
    QString appId() const { return appId_; }
    UploadUrlService* uploadUrlService() const { return uploadUrlService_; }

protected:
    void viewDidLoad() override;
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the form saves in the VideoInfo row.
    struct EditInformation {
        QString videoName;
        std::optional<qint64> gameNeedToSync;
        QString title;
        QString categoryText;
        QString categoryId;
        QString appId;
        std::optional<QString> introduce;
        QString tag;
    };

    void buildForm();
    void buildCategoryPicker();
    void prefill();
    void requestForCategoryData();
    void setCategoryTextAndSaveId();
    void toggleCategoryPicker();
    void textFiledWordLimited(const Notification& notification);
    void tagRuler(const Notification& notification);
    void introduceChanged();
    EditInformation editInformation() const;
    static void saveEditInformation(const EditInformation& information);
    QString introduceText() const;
    QString workPathForVideo() const;
    void refuse(const QString& message);
    void removeHUD();
    void showCategoryText(const QString& text);

    QString videoPath_;
    std::optional<MediaComposition> inputAsset_;
    double startTime_ = 0;
    double stopTime_ = 0;

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    ScrollView* myScrollView_ = nullptr;
    TextField* titleTextField_ = nullptr;
    TextField* categoryTextField_ = nullptr;
    QTextEdit* introTextView_ = nullptr;
    TextField* tagTextField_ = nullptr;
    ImageView* titleTextFieldBackgroundImageView_ = nullptr;
    ImageView* categoryTextFieldBackgroundImageView_ = nullptr;
    ImageView* introTextViewBackgroundImageView_ = nullptr;
    ImageView* tagTextFieldBackgroundImageView_ = nullptr;
    QWidget* categoryPickerView_ = nullptr;
    IZValueSelectorView* parentCategoryPicker_ = nullptr;
    IZValueSelectorView* subCategoryPicker_ = nullptr;
    Button* submitButton_ = nullptr;

    QList<GameData> parentCategoryDataArray_;
    QList<QVariantMap> subCategoryDataArray_;
    int currentParentRow_ = 0;
    int lastParentRow_ = 0;
    int currentSubRow_ = 0;
    int lastSubRow_ = 0;
    bool pickerShown_ = false;
    QString categoryName_;
    QString categoryId_;
    QString appId_;
    std::optional<GameData> selectGame_;
    int needToSync_ = 0;
    QString introducePlaceholder_;
    QString lastIntroduce_;
    bool limiting_ = false;

    QPointer<GameNavService> gameNavService_;
    QPointer<UploadUrlService> uploadUrlService_;
    QPointer<ProgressHUD> hud_;
    std::shared_ptr<VideoUploadPackage> package_;
};
