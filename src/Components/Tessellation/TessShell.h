// A shell of trimmed faces into one compact mesh per face, the faces
// agreeing along their shared edges: the boundaries of all faces first,
// then the faces one by one, each triangulated once its neighbours carry
// the imprint of the shared boundary.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessFaceTesselator.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessTriStrips.h"
#include "facetor_export.h"

struct nux_shell;

namespace krGeom {
class CompactMesh;
}

namespace krTess {

class FaceData;
class TesselateShell;

class FACETOR_API tessShellImpl {
public:
    tessShellImpl(TesselateShell& owner, const nux_shell* shell);
    virtual ~tessShellImpl();
    tessShellImpl(const tessShellImpl&) = delete;
    tessShellImpl& operator=(const tessShellImpl&) = delete;
    virtual bool compute() = 0;

    const nux_shell* getShell() const { return m_shell; }
    const TessellationProperties& getTessProperties() const { return m_settings; }
    TessellationProperties& getTessProperties() { return m_settings; }
    int getNumFaces() const { return m_meshes.size(); }
    // With create the slot is made; without, an index past the faces gives
    // an empty reference.
    kr::Reference<krGeom::CompactMesh> getMesh(int index, bool create);
    // Null for a face whose mesh was never made.
    const FaceData* getFaceData(int index);

protected:
    TesselateShell& m_owner;
    TessellationProperties m_settings;
    kr::vector<FaceData*> m_faceData;
    const nux_shell* m_shell;
    kr::vector<kr::Reference<krGeom::CompactMesh>> m_meshes;
};

class FACETOR_API tessShellVelisk : public tessShellImpl {
public:
    // Cleans up the shell's faces.
    tessShellVelisk(TesselateShell& owner, nux_shell* shell);
    ~tessShellVelisk() override;

    void setIsSurface() { m_isSurface = true; }
    // True in all cases; faces that fail keep empty meshes and are named in
    // warnings.
    bool compute() override;

    int getNumFaceTesselators() const { return m_faces.size(); }
    tessFaceTesselator* getFaceTesselator(int i) const { return m_faces[i]; }

protected:
    void initializeTolerances();
    void processFace(int i, int n);
    void processSingleFace(int b, int n, kr::list<int>& pending);
    void tesselateNeighborsAndImprint(int b, int n, kr::list<int>& pending);
    void processConnectedFaces(int n, kr::list<int>& pending);
    void calculateFaceCosts(kr::list<int>& pending);
    void calculateFaceCost(int i);
    void meshToDisplayFormat(bool strips);

private:
    tessTriStripBuilder m_stripBuilder;
    TessFaceToCompactMeshTriangulator m_triangulator;
    kr::vector<kr::Reference<tessFaceTesselator>> m_faces;
    int m_extra;
    int m_tessellatedCount;
    int m_activeCount;
    int m_processedCount;
    int m_costStamp;
    bool m_isSurface;
};

class FACETOR_API TesselateShell : public Tesselator {
public:
    TesselateShell(nux_shell* shell, const TessellationProperties& properties);
    // Shares the implementation without owning it.
    TesselateShell(const TesselateShell& other);
    TesselateShell& operator=(const TesselateShell&) = delete;
    ~TesselateShell() override;

    bool compute() override;
    const nux_shell* getShell() const;
    int getNumFaces() const;
    const FaceData* getFaceData(int face);
    kr::Reference<krGeom::CompactMesh> getMesh(int face, bool create);
    // The shell's boundaries are then sampled as those of one surface.
    void setIsSurface();
    bool isSurface() const { return m_isSurface; }

private:
    tessShellImpl* m_impl;
    bool m_ownsImpl;
    bool m_isSurface;
};

}  // namespace krTess
