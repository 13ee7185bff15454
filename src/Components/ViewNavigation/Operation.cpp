/*
 * Camera operations share the input bookkeeping kept here: mouse positions in pixels, or running
 * totals of 3D controller translation and rotation. InitOperation sets the starting state, each
 * later input moves the current value to the previous one, and the delta helpers turn the
 * difference into a step for PerformOperation. A combined operation owns child operations and
 * forwards initialisation and controller input to them. The 3D controller operation is such a
 * combination: it applies look, pan and dolly children, plus its own orbit and translation, to a
 * working camera that carries over from one call to the next.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <cmath>

namespace Orbwell {

namespace {
// The view direction, right and up of a camera, unit length, and its
// viewing distance.
struct ControllerFrame {
    Vector3 f, r, u;
    double d;
    // Rebuilds up from right and view, so any part of upVector along the view direction drops out:
    // with f = (0,0,-1), an up of (0,1,-1) still gives r = (1,0,0) and u = (0,1,0). The length
    // must be read before f is normalised, or d would be 1. An up parallel to the view leaves no
    // right vector.
    explicit ControllerFrame(const CameraParameters& camera)
    {
        f = camera.target - camera.position;
        r = f.Cross(camera.upVector);
        u = r.Cross(f);
        d = f.Length();
        f.Normalize();
        r.Normalize();
        u.Normalize();
    }
};
} // namespace

Operation::~Operation() = default;

void Operation::InitOperation(int x, int y, const CameraOperations* operations)
{
    // All three positions start equal, so a delta taken before the first move is zero.
    startX = currentX = previousX = x;
    startY = currentY = previousY = y;
    cameraOperations = operations;
}

// t and r are increments. Keeping the former totals lets the delta helpers recover just the latest
// increment, while RollAngle reads the whole total.
void Operation::Update3DControllerInput(Vector3 t, Vector3 r)
{
    previousTranslation = translation;
    previousRotation = rotation;
    translation += t;
    rotation += r;
}

void Operation::UpdateKey(KeyID key, bool down)
{
    if (key == KeyUp)
        key3Down = down;
    else if (key == KeyDown)
        key4Down = down;
}

// The caller owns the returned object; an unlisted type yields null.
Operation* Operation::CreateOperation(OperationType type)
{
    switch (type) {
    case OperationPan: return new PanOperation;
    case OperationOrbit: return new OrbitOperation;
    case OperationLook: return new LookOperation;
    case OperationFly: return new FlyOperation;
    case OperationDolly: return new DollyOperation;
    case OperationZoom: return new ZoomOperation;
    case OperationZoom2D: return new Zoom2DOperation;
    case OperationHeight: return new HeightOperation;
    case OperationSlide: return new SlideOperation;
    case OperationRoll: return new RollOperation;
    case Operation3DController: return new Cam3DControllerOperation;
    default: return nullptr;
    }
}

const ApplicationParameters* Operation::Settings() const
{
    // Settings can be read before InitOperation has supplied the camera operations; the shared
    // defaults stand in until then.
    static const ApplicationParameters defaults;
    return cameraOperations ? &cameraOperations->GetApplicationParameters() : &defaults;
}

Vector3 Operation::GetUpDirection() const
{
    if (!cameraOperations)
        return Vector3(0.0, 1.0, 0.0);
    Vector3 up = Settings()->flyPlanarMotion ? cameraOperations->GetWorldUpDirection()
                                             : cameraOperations->GetCameraParameters().upVector;
    return up.Normalize();
}

// Each dimension remembers its last positive value, so a viewport reported as 0 wide after 1000
// still counts as 1000. ConvertCoordsToWindow and RollAngle divide by these results.
void Operation::GetViewportSize(double& width, double& height) const
{
    const ApplicationParameters* s = Settings();
    if (s->viewportWidth > 0)
        lastViewportWidth = s->viewportWidth;
    if (s->viewportHeight > 0)
        lastViewportHeight = s->viewportHeight;
    width = double(lastViewportWidth);
    height = double(lastViewportHeight);
}

void Operation::ConvertCoordsToWindow(int dx, int dy, double& fx, double& fy) const
{
    double w, h;
    GetViewportSize(w, h);
    fx = double(dx) / w;
    fy = double(dy) / h;
}

Vector2 Operation::RotationDelta() const
{
    // The axes swap: turning about the controller's y axis plays the part of a horizontal drag,
    // turning about x that of a vertical one.
    if (controller3D)
        return Vector2(rotation.y - previousRotation.y, rotation.x - previousRotation.x);
    Vector2 d;
    ConvertCoordsToWindow(currentX - previousX, currentY - previousY, d.x, d.y);
    return d;
}

Vector2 Operation::TranslationDelta() const
{
    if (controller3D)
        return Vector2(translation.x - previousTranslation.x, -(translation.y - previousTranslation.y));
    Vector2 d;
    ConvertCoordsToWindow(currentX - previousX, currentY - previousY, d.x, d.y);
    return d;
}

double Operation::DollyDelta() const
{
    if (controller3D)
        return -(translation.z - previousTranslation.z);
    double fx, fy;
    ConvertCoordsToWindow(currentX - previousX, currentY - previousY, fx, fy);
    // Fractions are compared, not pixels: in a 1000 by 500 viewport, 30 pixels across (0.03) lose
    // to 20 pixels down (0.04). A tie goes to the vertical one.
    return std::fabs(fx) > std::fabs(fy) ? fx : fy;
}

// Measured from the start of the operation, unlike the step helpers above. Adding it up on every
// update would count earlier movement again.
double Operation::RollAngle() const
{
    const double m = Settings()->orbitMultiplier;
    if (controller3D)
        return m * rotation.z;
    double w, h;
    GetViewportSize(w, h);
    return m * double(currentX - startX) / w;
}

// ---------------------------------------------------------------------------

CombinedOperation::~CombinedOperation()
{
    DeleteOperations();
}

void CombinedOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    for (Operation* child : children)
        if (child)
            child->InitOperation(x, y, operations);
}

void CombinedOperation::Update3DControllerInput(Vector3 t, Vector3 r)
{
    Operation::Update3DControllerInput(t, r);
    for (Operation* child : children)
        if (child)
            child->Update3DControllerInput(t, r);
}

void CombinedOperation::Set3DControllerOperation(bool flag)
{
    for (Operation* child : children)
        if (child)
            child->Set3DControllerOperation(flag);
    Operation::Set3DControllerOperation(flag);
}

// Takes ownership: the operation must come from new and be added only once, since removal and
// destruction delete it.
void CombinedOperation::AddOperation(Operation* operation)
{
    children.push_back(operation);
}

Operation* CombinedOperation::GetOperation(int index) const
{
    if (index < 0 || size_t(index) >= children.size())
        return nullptr;
    return children[size_t(index)];
}

// Deletes the child and shifts later ones down by one index, which matters to code that finds
// children by position.
void CombinedOperation::RemoveOperation(int index)
{
    if (index < 0 || size_t(index) >= children.size())
        return;
    delete children[size_t(index)];
    children.erase(children.begin() + index);
}

void CombinedOperation::DeleteOperations()
{
    for (Operation* child : children)
        delete child;
    // Emptying the list keeps the destructor from deleting the same children again.
    children.clear();
}

// ---------------------------------------------------------------------------

Cam3DControllerOperation::Cam3DControllerOperation()
{
    // PerformOperation relies on this order: look 0, pan 1, dolly 2. The controller flag is set
    // last because it reaches only children already added.
    Operation* look = CreateOperation(OperationLook);
    look->SetCombined(true);
    AddOperation(look);
    AddOperation(CreateOperation(OperationPan));
    AddOperation(CreateOperation(OperationDolly));
    Set3DControllerOperation(true);
}

void Cam3DControllerOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    // The children must be initialised first, because the starting camera is read back from the
    // look child below.
    CombinedOperation::InitOperation(x, y, operations);
    translation = rotation = previousTranslation = previousRotation = Vector3();
    if (const auto* look = dynamic_cast<const LookOperation*>(GetOperation(0)))
        startCamera = workingCamera = look->GetStartCamera();
}

void Cam3DControllerOperation::PerformOperation(double, CameraParameters& camera)
{
    Operation* look = GetOperation(0);
    Operation* pan = GetOperation(1);
    Operation* dolly = GetOperation(2);
    if (!look || !pan || !dolly)
        return;
    // The incoming camera is replaced by the result of the previous call, and the new result is
    // stored at the end, so steps accumulate. With a child missing, the camera stays untouched.
    camera = workingCamera;
    const Vector3 f = camera.target - camera.position;
    camera.upVector = f.Cross(camera.upVector).Cross(f);
    switch (Settings()->cam3DControllerMode) {
    case Cam3DControllerParameters::Walk:
        look->PerformOperation(0.0, camera);
        TranslateCamera(camera, true);
        break;
    case Cam3DControllerParameters::Fly:
        look->PerformOperation(0.0, camera);
        TranslateCamera(camera, false);
        break;
    case Cam3DControllerParameters::Object:
    case Cam3DControllerParameters::Pan:
        OrbitAroundPivot(camera);
        pan->PerformOperation(0.0, camera);
        if (camera.projection == Orthographic) {
            // Moving along the view does not change the size of an orthographic image, so the view
            // extents scale instead. With d = 10 and a scaled push of -2, factor is 0.8 and a
            // width of 50 becomes 40. A zero d is caught by the test before factor is used.
            const double d = (camera.target - camera.position).Length();
            const double factor =
                (d + Settings()->dollyMultiplier * Settings()->motionScale * (translation.z - previousTranslation.z)) /
                d;
            // The view keeps a positive size however far the controller pushes.
            if (d > Math::EPSILON_VALUE && factor > 0.0 && std::isfinite(factor)) {
                camera.orthoWidth *= factor;
                camera.orthoHeight *= factor;
            }
        } else {
            dolly->PerformOperation(0.0, camera);
        }
        break;
    default:
        break;
    }
    workingCamera = camera;
}

// Turns the camera's offset from the pivot together with its axes, so the distance to the pivot
// and the viewing distance both stay the same. The pivot need not be the target.
void Cam3DControllerOperation::OrbitAroundPivot(CameraParameters& camera)
{
    const ControllerFrame frame(camera);
    Vector3 f = frame.f, r = frame.r, u = frame.u;
    const double d = frame.d;
    Vector3 b = camera.position - camera.pivot;
    const Vector3 delta = rotation - previousRotation;
    const Vector3 h = r * delta.x + u * delta.y + f * delta.z;
    if (Settings()->preserveOrbitUpDirection) {
        const Vector3 w = Normalized(cameraOperations ? cameraOperations->GetWorldUpDirection() : Vector3(0, 1, 0));
        // Only the part of the rotation about world up is kept, followed by a tilt about the right
        // vector. In a level view a is delta.y; looking straight down it is -delta.z.
        const double a = w.Dot(h);
        f = Turn(f, w, a);
        r = Turn(r, w, a);
        u = Turn(u, w, a);
        b = Turn(b, w, a);
        r.Normalize();
        f = Turn(f, r, delta.x);
        u = Turn(u, r, delta.x);
        b = Turn(b, r, delta.x);
    } else {
        // The rotation vector's length is the angle and its direction the axis: components 0.3,
        // 0.4, 0 give angle 0.5 about (0.6, 0.8, 0). A zero vector has no axis and is skipped.
        const double angle = h.Length();
        if (angle > 0.0) {
            const Vector3 axis = h * (1.0 / angle);
            b = Turn(b, axis, angle);
            f = Turn(f, axis, angle);
            u = Turn(u, axis, angle);
        }
    }
    camera.position = camera.pivot + b;
    camera.target = camera.position + f * d;
    camera.upVector = u;
}

// Shifts position and target together, keeping direction and viewing distance. When level is set,
// vertical pushes follow world up and forward pushes follow the view's heading along the ground.
void Cam3DControllerOperation::TranslateCamera(CameraParameters& camera, bool level)
{
    const ControllerFrame frame(camera);
    Vector3 f = frame.f, r = frame.r, u = frame.u;
    const double d = frame.d;
    const Vector3 t = (translation - previousTranslation) * Settings()->motionScale;
    Vector3 v = u;
    Vector3 g = f;
    if (level && cameraOperations) {
        const Vector3 w = Normalized(cameraOperations->GetWorldUpDirection());
        const Vector3 a = Normalized(cameraOperations->GetWorldFrontDirection());
        const Vector3 s = Normalized(a.Cross(w));
        v = w;
        g = s * s.Dot(f) + a * a.Dot(f);
        if (g.Length() < Math::EPSILON_VALUE) {
            // Looking straight up or down leaves no heading, so the camera's up vector supplies
            // it, reversed when looking up.
            g = w.Dot(f) >= 0.0 ? -u : u;
        } else if (w.Dot(u) < 0.0) {
            // The camera is tipped past vertical. Within the tolerance the heading is reversed, so
            // forward keeps its course; beyond it, the vertical axis flips to match the inverted
            // view. A tolerance of 5 degrees would put the limit at cos 95, about -0.087.
            const double c = std::cos((Settings()->lookInvertTolerance + 90.0) * Math::DEG_TO_RAD);
            if (w.Dot(u) > c)
                g = -g;
            else
                v = -v;
        }
        // Without this a view pitched 30 degrees down would move forward at only 0.87 of the
        // speed.
        g.Normalize();
    }
    camera.position += r * t.x + v * t.y + g * t.z;
    camera.target = camera.position + f * d;
}

} // namespace Orbwell
