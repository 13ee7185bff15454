/*
 * A file dialog that resolves typed paths itself and leaves other input to Qt. accept() sorts the
 * text of the name field: a directory is entered, a usable file path is kept in m_typed, and the
 * rest goes to QFileDialog. chosenFile() prefers m_typed to Qt's selection, so it is to be asked
 * after the dialog was accepted.
 */
#include "PathDialog.h"

#include <sys/stat.h>

#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include "Base/OS/Filename.h"

namespace krHost {

HostPathDialog::HostPathDialog(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    // accept() looks up the name field among the child widgets, which exist only in Qt's own
    // dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
}

QString HostPathDialog::chosenFile() const
{
    if (!m_typed.isEmpty())
        return m_typed;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

void HostPathDialog::accept()
{
    // A path left from an earlier acceptance would otherwise hide what Qt selects this time.
    m_typed.clear();
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString text = name ? name->text() : QString();
    // A plain name, a list of quoted names and another user's home (~user)
    // are the toolkit's to read.
    const bool typedPath = text == QStringLiteral("..") || (text.contains(u'/') && !text.contains(u'"'));
    const bool files = fileMode() == QFileDialog::AnyFile || fileMode() == QFileDialog::ExistingFile;
    // Past this point the text is not empty, so name is not null.
    if (!typedPath || !files || (text.startsWith(u'~') && !text.startsWith(QStringLiteral("~/")))) {
        QFileDialog::accept();
        return;
    }
    // Makes the path absolute: "~/a.png" loses only its tilde and follows the home path, and
    // "b/c.png" typed in /work becomes /work/b/c.png.
    QString path = text;
    if (path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    else if (!path.startsWith(u'/'))
        path = directory().absolutePath() + u'/' + path;
    auto found = [](const QString& at, struct stat& st) {
        return ::stat(QFile::encodeName(at).constData(), &st) == 0;
    };
    struct stat st {};
    bool exists = found(path, st);
    if (exists && S_ISDIR(st.st_mode)) {
        // Entering a directory leaves the dialog open, with the field emptied for a file name.
        setDirectory(QFile::decodeName(
            QByteArray::fromStdString(krOS::resolvedPath(QFile::encodeName(path).toStdString()))));
        name->clear();
        return;
    }
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral(".."))
        return;
    // The suffix changes which file is meant, so its existence is checked again: "out/a" with
    // suffix "png" becomes "out/a.png", and the replace question below has to be about that file.
    if (!defaultSuffix().isEmpty() && !last.contains(u'.')) {
        path += u'.' + defaultSuffix();
        exists = found(path, st);
    }
    if (fileMode() == QFileDialog::ExistingFile && !exists) {
        QMessageBox::warning(
            this, windowTitle(),
            tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(text));
        return;
    }
    // No is the default button, and any answer but Yes returns to the open dialog.
    if (acceptMode() == QFileDialog::AcceptSave && exists && !testOption(QFileDialog::DontConfirmOverwrite) &&
        QMessageBox::warning(
            this, windowTitle(),
            tr("%1 already exists.\nDo you want to replace it?").arg(path.mid(path.lastIndexOf(u'/') + 1)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    m_typed = path;
    // Closes through QDialog, as QFileDialog::accept would interpret the name field once more.
    QDialog::accept();
}

} // namespace krHost
