// The size of a page in pixels, its resolution and the aspect-ratio lock.
// Each page root keeps one as its child "Canvas_Size". An anchored resize
// computes the shift of the layer content (the location offset), tells the
// listener through the change signal and moves the content.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Kernel/DataModel/Entity.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

// Bit numbers of a canvas's dirty flags.
enum EModification : int32_t { eBackgroundChanged = 0, eSizeChanged = 1 };

class DRAWDECK_API Canvas : public epKernel::Entity {
public:
    // The edge (or centre) kept in place by a resize.
    enum EResizeType : int32_t {
        eCentreLow = 0,
        eCentreHigh = 1,
        eHighMiddle = 2,
        eLowMiddle = 3,
        eCentre = 4,
        eHighHigh = 5,
        eLowHigh = 6,
        eLowLow = 7,
        eHighLow = 8,
    };

    // Undo swaps size, resolution, resize type and lock with the canvas.
    class DRAWDECK_API CanvasTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        // Set when the recorded change came from an anchored resize, so that
        // undo and redo move the content back and forth as well.
        void setRecomputeOffsets(bool on) { m_recomputeOffsets = on; }
        bool getRecomputeOffsets() const { return m_recomputeOffsets; }

    protected:
        CanvasTxnState() = default;
        ~CanvasTxnState() override;

    private:
        int32_t m_sizeX = 0;
        int32_t m_sizeY = 0;
        int32_t m_resolution = 0;
        EResizeType m_resizeType = eLowLow;
        bool m_lockAspectRatio = false;
        bool m_recomputeOffsets = false;
    };

    // Largest canvas side a document may hold.
    static constexpr int32_t kMaxSize = 102400;
    // A new canvas's size.
    static constexpr int32_t kDefaultSizeX = 1600;
    static constexpr int32_t kDefaultSizeY = 1200;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static Canvas* getAsCanvas(epKernel::Entity* entity);
    // Null when the owner refuses the type; bit 1 of the flags makes the
    // canvas transactable.
    static kr::Reference<Canvas> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    int getSizeX() const { return m_sizeX; }
    int getSizeY() const { return m_sizeY; }
    int getResolution() const { return m_resolution; }
    void setSize(int x, int y);
    // The reader's setter: no undo record, no signal.
    void _io_setXY(int x, int y)
    {
        m_sizeX = x;
        m_sizeY = y;
    }
    void setResolution(int r);
    // Anchored resize: the content moves by the shift that keeps the
    // anchor's edge in place.
    void resize(int x, int y, EResizeType type);
    void setEnableLockAspectRatio(bool on) { m_lockAspectRatio = on; }
    bool getEnableLockAspectRatio() const { return m_lockAspectRatio; }
    // Kept only while the lock is on; 0 whenever it is off.
    void setAspectRatio(double ratio);
    double getAspectRatio() const { return m_lockAspectRatio ? m_aspectRatio : 0.0; }
    void setResizeType(EResizeType type) { m_resizeType = type; }
    EResizeType getResizeType() const { return m_resizeType; }
    krLinear::Point2 getLocationOffset() const;
    void resetLocationOffset();
    bool isDirty() const { return m_dirty; }
    void setDirty() { m_dirty = true; }
    void resetDirty() { m_dirty = false; }
    void setDirtyFlags(EModification m);
    bool isSizeChanged() const { return (m_dirtyFlags >> eSizeChanged) & 1u; }
    uint32_t getDirtyFlags() const { return m_dirtyFlags; }
    void clearDirtyFlags() { m_dirtyFlags = 0; }
    // Tells the listener of a size or resolution change; while nobody
    // listens the canvas stays dirty.
    void update();
    krRTB::SignalVoid& changeSignal() { return m_changed; }

    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    Canvas();
    explicit Canvas(epKernel::IPFContext& context);

    // The content shift of a resize from the current size to (x, y).
    static void resizeShift(int oldX, int oldY, int x, int y, EResizeType type, int& dx, int& dy);

protected:
    ~Canvas() override;
    void readData(epKernel::IPFReadInterface* reader) override;

private:
    friend class CanvasTxnState;
    friend class CanvasSchema;
    void calculate(int x, int y, EResizeType type);
    void transform(int dx, int dy);
    void moveContent(int dx, int dy);

    krRTB::SignalVoid m_changed;
    int32_t m_sizeX = kDefaultSizeX;
    int32_t m_sizeY = kDefaultSizeY;
    int32_t m_resolution = 52;
    bool m_lockAspectRatio = false;
    double m_aspectRatio = 0.0;
    EResizeType m_resizeType = eLowLow;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    bool m_dirty = false;
    uint32_t m_dirtyFlags = 0xFFFFFFFFu;
};

}  // namespace epIllustration
