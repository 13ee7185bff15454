/*
 * Keeps the options of export, import and open as typed fields behind a text interface:
 * setAttributes parses the texts and the getters return the typed values. New objects come from
 * create, since the default constructors are protected. Export and open options can be copied,
 * import options cannot. The import options also carry a signal through which they ask a receiver
 * for source sizes, and their fit scales depend on its answer.
 */
#pragma once
// Option records of drawing export, import and open, set and read as text
// attributes; the translator reads them while it works.
#include "Base/Utility/Function.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/FileFilter.h"
#include "drawingfilter_export.h"

#include <cstdint>
#include <vector>

namespace epDWG {

class DRAWINGFILTER_API DWGExportOptions : public epKernel::IExportOptions {
public:
    // DWGExportOptions::setAttributes finds these values by position in a name table, so a new or
    // moved value needs the same change there.
    enum EFileVersion : int32_t { eR14 = 0, e2000 = 1, e2004 = 2, e2007 = 3, e2010 = 4 };
    enum ECurveSource : int32_t { eAllCurvesInActivePage = 0, eSelectedCurves = 1 };
    enum EDimensionUnit : int32_t { eArtworkUnitInches = 0, eArtworkUnitMM = 1, eArtworkUnitCM = 2 };

    static kr::Reference<DWGExportOptions> create();
    DWGExportOptions(const DWGExportOptions& other);
    DWGExportOptions& operator=(const DWGExportOptions& other);

    void setAttributes(const std::map<krString::CString, krString::IString>& attributes) override;
    void getAttributes(const krString::CString& name, krString::IString& value) override;

    EFileVersion getVersion() const { return m_version; }
    ECurveSource getCurveSrc() const { return m_curveSource; }
    EDimensionUnit getDimensionUnit() const { return m_unit; }
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }
    double getResolution() const { return m_resolution; }

protected:
    DWGExportOptions() = default;
    // Protected, so an object can be neither placed on the stack nor deleted directly by outside
    // code; kr::Reference manages its lifetime.
    ~DWGExportOptions() override;

private:
    EFileVersion m_version = e2004;
    ECurveSource m_curveSource = eAllCurvesInActivePage;
    EDimensionUnit m_unit = eArtworkUnitMM;
    // Width and height are 0 until a size is given. setAttributes accepts only positive values, so
    // it cannot bring them back to 0.
    double m_width = 0.0;
    double m_height = 0.0;
    double m_resolution = 52.0;
};

// Asks a receiver for the size of a source: name, resolution, then width and
// height answered by reference.
class DRAWINGFILTER_API SourceSizeSignal : public krRTB::SignalBase {
public:
    using Fn = krRTB::Function4Args<const krString::IString&, double, double&, double&>;
    // The method has to take width and height by reference, since the answer comes back only
    // through them.
    template <class T>
    krRTB::Connection* connect(T* object, void (T::*method)(const krString::IString&, double, double&, double&))
    {
        return connectFunctor(object, new krRTB::Function4ArgsMember<const krString::IString&, double, double&,
                                                                     double&, T>(object, method));
    }
    void emit(const krString::IString& name, double resolution, double& width, double& height)
    {
        // The receiver writes straight into the caller's variables. With no receiver they keep
        // what they held, so the caller must give them a defined value first.
        fire<Fn>([&](Fn* f) { f->call(name, resolution, width, height); });
    }
};

class DRAWINGFILTER_API DWGImportOptions : public epKernel::IImportOptions {
public:
    enum EImportDestination : int32_t { eNewPage = 0, eActivePage = 1 };

    static kr::Reference<DWGImportOptions> create();
    DWGImportOptions(const DWGImportOptions&) = delete;
    DWGImportOptions& operator=(const DWGImportOptions&) = delete;

    void setAttributes(const std::map<krString::CString, krString::IString>& attributes) override;
    void getAttributes(const krString::CString& name, krString::IString& value) override;

    SourceSizeSignal& sourceSizeSignal() { return m_sourceSize; }
    EImportDestination getImportDestination() const { return m_destination; }
    double getResolution() const { return m_resolution; }
    double getScaleFactor() const { return m_scale; }
    // Both values are positive, because they start that way and setAttributes refuses anything
    // else; the fit scale divides by them.
    void getPageSize(int& x, int& y) const
    {
        x = m_pageX;
        y = m_pageY;
    }
    bool isInited() const { return m_filled; }
    // Only a mark: it changes neither the names nor any other option. DWGFileFilter::reset sets it
    // back to false.
    void setInited(bool filled) { m_filled = filled; }
    void setSourceNames(const std::vector<krString::IString>& names, int activeIndex);
    const std::vector<krString::IString>& getSourceNames() const { return m_names; }
    int getActiveSourceIndex() const { return m_active; }
    // The reference can point into m_names, so it must not be kept across a call of
    // setSourceNames. It names an empty string when the index picks no single source.
    const krString::IString& getSelectedSourceName() const;
    bool isImportAll() const;
    bool getSourceSize(const krString::IString& name, double& width, double& height);
    // Works on the given numbers alone. The overload without arguments takes the selected source
    // and the stored page size, and may emit the signal.
    static double computeFitScale(double w, double h, int pageX, int pageY);
    double computeFitScale();
    bool computeAllFitScales(std::vector<double>& out);

protected:
    DWGImportOptions() = default;
    ~DWGImportOptions() override;

private:
    SourceSizeSignal m_sourceSize;
    bool m_filled = false;
    // With this default isImportAll stays false until the destination attribute asks for a new
    // page.
    EImportDestination m_destination = eActivePage;
    double m_resolution = 52.0;
    // -1 selects nothing, and a value equal to m_names.size() can stand for all sources.
    int32_t m_active = -1;
    std::vector<krString::IString> m_names;
    // Comes only from the ScaleFactor attribute; a computed fit scale is returned to the caller
    // and not stored here.
    double m_scale = 1.0;
    int32_t m_pageX = 1600;
    int32_t m_pageY = 1200;
};

class DRAWINGFILTER_API DWGOpenOptions : public epKernel::IOpenOptions {
public:
    static kr::Reference<DWGOpenOptions> create();
    DWGOpenOptions(const DWGOpenOptions& other);
    DWGOpenOptions& operator=(const DWGOpenOptions& other);

    void setAttributes(const std::map<krString::CString, krString::IString>& attributes) override;
    void getAttributes(const krString::CString& name, krString::IString& value) override;
    bool autoImport() const { return m_autoImport; }

protected:
    DWGOpenOptions() = default;
    ~DWGOpenOptions() override;

private:
    // Stays on unless the autoImport attribute turns it off.
    bool m_autoImport = true;
};

DRAWINGFILTER_API DWGExportOptions* getAsDWGExportOptions(epKernel::IFileOptions* options);
DRAWINGFILTER_API DWGImportOptions* getAsDWGImportOptions(epKernel::IFileOptions* options);
DRAWINGFILTER_API DWGOpenOptions* getAsDWGOpenOptions(epKernel::IFileOptions* options);

}  // namespace epDWG
