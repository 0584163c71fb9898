/*
 * Saves a capture to the directory from the settings and tells the user the outcome, writing
 * nothing while that setting is still "choose".
 */
#include "delivery/fileuploader.h"

#include "core/settings.h"
#include "delivery/imagesaver.h"
#include "delivery/notifier.h"

bool FileUploader::upload(const QPixmap &image)
{
    Settings *settings = Settings::instance();
    const QString directory = settings->saveToFilePath();
    if (directory == QLatin1String("choose")) {
        showDeliveryMessage(QStringLiteral("Choose directory in options."));
        return false;
    }
    ImageSaver saver;
    saver.setDirectory(directory);
    saver.setQuality(settings->saveToFileQuality());
    if (!saver.save(image)) {
        showDeliveryMessage(QStringLiteral("Error: save failed!"));
        return false;
    }
    // The saver knows its path only after a successful save, so it is read here.
    showDeliveryMessage(QStringLiteral("Saved to ") + saver.filePath());
    return true;
}
