// The toolkit's own file dialog (the same on every platform, and one the
// event script can answer), where a path typed into the name field means
// what the system opens from the folder the dialog shows: the toolkit
// goes to a typed folder by its name, so after "ql/.." or ".." past a
// link ql to p/q it showed the folder ql lies in, not p, and the name
// typed next chose a file there.
#pragma once

#include <QFileDialog>
#include <QString>

namespace krHost {

class HostPathDialog : public QFileDialog {
public:
    HostPathDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);

    // The file chosen: the path typed, from the dialog's folder (a ".."
    // after a folder kept for the system to resolve), or the toolkit's
    // choice where no path was typed; empty when none.
    QString chosenFile() const;

    // A typed path that names a folder shows the folder the system reaches
    // there; one that names a file is chosen as the toolkit chooses one (a
    // file to open must exist, one to replace is asked about first).
    void accept() override;

private:
    QString m_typed;
};

} // namespace krHost
