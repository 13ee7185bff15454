// The curve model's add-in: its pointer follows start-up and shut-down,
// start-up registers the value types and stored classes and the three
// solvers in order, and shut-down empties the sketch context's helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "StrokeFitting/SketchInterfaces.h"

using namespace epCommonModel;

namespace {

// The kernel's and the graph's types, as their add-ins register them
// before this one starts.
void startKernel()
{
    // A local static is initialised once per process, so each test can call this first without
    // starting a second kernel. The kernel add-in starts before the graph types are registered
    // through it.
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CMModelTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        return true;
    }();
    (void)started;
}

std::vector<std::string>& solverLog()
{
    // Shared by all NamedSolver objects and kept between tests, so a test clears it before it
    // registers solvers and compares the order.
    static std::vector<std::string> log;
    return log;
}

// Writes its name to the log when it is asked for its operators, which turns the order of
// registration into a list that can be compared. Its evaluation does nothing and reports success.
class NamedSolver : public epDC::DCSolver {
public:
    explicit NamedSolver(const char* name) : m_name(name) {}
    void registerOperators(epDC::SolverManager*, epDC::DCSolver*) override { solverLog().push_back(m_name); }
    bool evaluate(epKernel::EvaluationContext*, epDC::DCOperator**, epDC::DCOperator**) override { return true; }

private:
    std::string m_name;
};

// Only its presence in the sketch context matters. The conversions to the screen report failure
// and screenToModel leaves the line as it was passed in.
class NullProjector : public TolvaneCM::IViewProjector {
public:
    void screenToModel(const krLinear::Point2&, krLinear::Line&) const override {}
    bool modelToScreen(const krLinear::Point&, krLinear::Point2&) const override { return false; }
    bool modelToScreenPnts(const kr::vector<krLinear::Point>&, kr::vector<krLinear::Point2>&) const override
    {
        return false;
    }
    krLinear::Normal lookAtDirection() override { return krLinear::Normal(0, 0, 1); }
    double screenDepthAtPoint(const krLinear::Point&) const override { return 0.0; }
};

}  // namespace

TEST(CommonModelAddIn, StartUpRegistersTheTypesAndShutDownDetachesTheModel)
{
    startKernel();
    EXPECT_EQ(getAddIn(), nullptr);
    // The manager has to exist before the add-in starts, since start-up adds its solvers to it and
    // the count before is read from it.
    epDC::SolverManager::startup();
    // Comparing with the count before keeps the check free of whatever solvers the manager already
    // holds.
    const int solversBefore = epDC::SolverManager::getSolverManager()->numSolvers();
    epKernel::AddIn* addIn = commonModelAddInObject();
    addIn->startUp();
    EXPECT_EQ(getAddIn(), addIn);
    // The constrained-curve, KCurve and region solvers.
    EXPECT_EQ(epDC::SolverManager::getSolverManager()->numSolvers(), solversBefore + 3);
    // The manager goes before the types are looked up, and they are still found: the registry does
    // not depend on it.
    epDC::SolverManager::shutdown();
    epKernel::TypeRegistry* registry = epKernel::TypeRegistry::get();
    // Lookup takes the exact string. Some names carry a namespace and some do not, and the two
    // Polyline2d entries are separate types told apart by their prefix alone.
    const char* names[] = {"ParametricDomain", "BoundingBox", "NUXCompactSpline", "NUXCompactSurface", "NUXSpline",
                           "NUXCurve", "NUXTEdge", "NUXBoundary", "NUXSurface", "NUXFace", "NUXShell", "NUXShared",
                           "krGeom::Polyline2d", "epCommonModel::ModelEntity", "epCommonModel::GeometricOperator",
                           "epCommonModel::NurbsCurve", "epCommonModel::Polyline2d", "ColorPreset", "ColorGallery",
                           "CommandPreset", "epCommonModel::WorkPlane", "epCommonModel::Real",
                           "epCommonModel::KCurveOperator"};
    for (const char* name : names)
        EXPECT_NE(registry->getType(name), nullptr) << name;
    // Of the NUX names looked up here this is the one that must stay unknown to the registry.
    EXPECT_EQ(registry->getType("NUXObject"), nullptr);

    // A second registration keeps the first type.
    const epKernel::Type* real = registry->getType("epCommonModel::Real");
    // Tests share one registry in the process and several of them register the types, so a repeat
    // must not replace a type whose address is already in use.
    registerCurveModelTypes(addIn);
    EXPECT_EQ(registry->getType("epCommonModel::Real"), real);
    // The class's own static type and the one found by name must be the same object, because types
    // are compared here by address.
    EXPECT_EQ(static_cast<const epKernel::Type*>(&Real::type()), real);

    TolvaneCM::ContextManager& context = TolvaneCM::ContextManager::instance();
    // A projector is put in first, so that finding none after the shutdown shows that the shutdown
    // removed it.
    context.setViewProjector(kr::Reference<TolvaneCM::IViewProjector>(new NullProjector()));
    ASSERT_NE(context.getViewProjector(), nullptr);
    addIn->shutdown(false);
    EXPECT_EQ(getAddIn(), nullptr);
    EXPECT_EQ(context.getViewProjector(), nullptr);
    EXPECT_EQ(context.getInferenceHelper(), nullptr);
    EXPECT_EQ(context.getStateHelper(), nullptr);
}

TEST(CommonModelAddIn, EveryStoredNameResolvesAfterRegistration)
{
    startKernel();
    // Registers the types without starting the add-in, so the test does not depend on another one
    // having run before it.
    registerCurveModelTypes(commonModelAddInObject());
    // The fill types are the fills component's to register.
    const std::string fills[] = {"epCommonModel::RegionOperator", "epCommonModel::CurveToContourOperator",
                                 "epCommonModel::SegmentName", "epCommonModel::Contour", "epCommonModel::Region"};
    epKernel::TypeRegistry* registry = epKernel::TypeRegistry::get();
    // Pins the size of the enumeration: adding a stored type fails here until the number is
    // raised, and the new name is then looked up by the loop below.
    ASSERT_EQ(static_cast<int>(CMType::Count), 60);
    for (int i = 0; i < static_cast<int>(CMType::Count); ++i) {
        // Copied into a std::string so that the search among the fill names compares text and not
        // pointers.
        const std::string name = names::typeName(static_cast<CMType>(i)).asChar();
        if (std::find(std::begin(fills), std::end(fills), name) != std::end(fills))
            continue;
        EXPECT_NE(registry->getType(name.c_str()), nullptr) << name;
    }
    // The space after the colons belongs to the registered name. The spelling without it is not an
    // alias, so tidying the name would break lookups by the stored one.
    EXPECT_NE(registry->getType("epCommonModel:: MirrorCoincidentCurvePointOperator"), nullptr);
    EXPECT_EQ(registry->getType("epCommonModel::MirrorCoincidentCurvePointOperator"), nullptr);
}

TEST(CommonModelAddIn, SolversRegisterInOrderAnnouncingTheFirstOnceOnlyWithAManager)
{
    startKernel();
    epDC::SolverManager::startup();
    epDC::SolverManager* manager = epDC::SolverManager::getSolverManager();
    ASSERT_NE(manager, nullptr);
    const int before = manager->numSolvers();
    solverLog().clear();
    // The announcement goes to standard output, so it is captured around the call alone. The text
    // expected below appears once although three solvers are registered.
    testing::internal::CaptureStdout();
    registerCurveModelSolvers(manager, new NamedSolver("constrained"), new NamedSolver("kcurve"),
                              new NamedSolver("region"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n solverMgr->registerSolver \n");
    EXPECT_EQ(manager->numSolvers(), before + 3);
    // The log shows that the manager asked the solvers for their operators in the order of the
    // arguments.
    EXPECT_EQ(solverLog(), (std::vector<std::string>{"constrained", "kcurve", "region"}));

    solverLog().clear();
    testing::internal::CaptureStdout();
    // Without a manager the call must return quietly: nothing is printed and no solver is asked
    // for its operators.
    registerCurveModelSolvers(nullptr, new NamedSolver("constrained"), new NamedSolver("kcurve"),
                              new NamedSolver("region"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(solverLog().empty());
    // Ends the manager started at the top, so that the next test starts its own.
    epDC::SolverManager::shutdown();
}

// Loading the library registers its add-in after the graph's, whose library
// it links: a host starting the add-ins in order starts this one later.
TEST(CommonModelAddIn, IsRegisteredAfterTheDesignCaptureAddIn)
{
    const std::vector<epKernel::AddIn*>& addIns = epKernel::Application::instance().getAddInRegistry().getAddIns();
    // An index of -1 stands for a name not found. Once graph is known to be 0 or more, a model
    // index greater than it also shows that the model's add-in was found.
    int graph = -1, model = -1;
    for (size_t i = 0; i < addIns.size(); ++i) {
        const std::string name = addIns[i]->getName().asUTF8();
        if (name == "QuendrixQXD:DesignCapture")
            graph = static_cast<int>(i);
        if (name == "QuendrixQXD:CommonModel")
            model = static_cast<int>(i);
    }
    ASSERT_GE(graph, 0);
    EXPECT_GT(model, graph);
    // The registered add-in is the very object that commonModelAddInObject hands out, not a second
    // one with the same name.
    EXPECT_EQ(addIns[static_cast<size_t>(model)], commonModelAddInObject());
}
