# Test sources the 32-bit build compiles, per test program
# (<deliverable>_<name>), for the programs that do not give M32_TESTS
# themselves. The 32-bit build is there for what depends on word size:
# stored bytes (packets, files, images, meshes, documents), byte order,
# hashing, memory blocks, sizes and packing, text conversion, and the
# vector paths that differ between the two targets. Numerics compute alike
# on both (SSE arithmetic in both), so the tests of algorithms run in the
# 64-bit builds only. A program without an entry compiles all its tests.

include_guard(GLOBAL)

# Base library: packets whole; of the others their bytes, memory and text.
set(KR_M32_TESTS_plinthar_Linear "^BitIdentityTest\\.cpp$")
set(KR_M32_TESTS_plinthar_OS
  "^(ByteOrder|File|FileHash|FileTransport|FSAllocator|MemMapFile|MemoryStream|MoveableMemory|OutputStream|ProtectedWrite|TempFile|BlockCipher|SysInfo|Locale)Test\\.cpp$")
set(KR_M32_TESTS_plinthar_Utility
  "^(BitField|BlockAllocator|CheckedSize|Color|Format|Hash|HashTable|Intern|IntRect|List|Relocatable|String|StringCatalogue|TextConvert|Tree|Vector)Test\\.cpp$")
# Geometry records: arrays, bit sets, mesh stores and their packets.
set(KR_M32_TESTS_formwright_GeometryDefinitions
  "^(Array|BitVector|CompactMesh|GridMesh|MeshPacket|MeshSequence|MoveableArrayAllocator|PointMesh|TopoMesh|TopoMeshPacket)Test\\.cpp$")
# Stroke records and reports as the input and the host read them.
set(KR_M32_TESTS_tolvanecm_StrokeFitting "^(RawStrokeInput|RecognitionReport|Resampling)Test\\.cpp$")
# Raster images: pixel types, half floats, packing, image packets.
set(KR_M32_TESTS_pixelio_RasterImage "^(Half|Image|ImageOps|ImagePacket|ImagePacking)Tests\\.cpp$")
# Raster engine: image data, tiles, pages and caches, small types; the
# blend kernels whole (their vector paths are chosen per target).
set(KR_M32_TESTS_pixelforge_ImageGraph "^(il[A-Za-z]+|WarpAndSmallTypes|Sampling)Test\\.cpp$")
set(KR_M32_TESTS_pixelforge_PagedImages
  "^(CachedSmartImage|SmartImageCache|SmartImgPage|TiledComposite|TiledImage|ilKRTiledImage|ilSmartImage)Test\\.cpp$")
set(KR_M32_TESTS_pixelforge_BrushEngine "^(Damage|ImagePaintObj|StampImg)Test\\.cpp$")
# Render: 16-bit mesh indices, split work and output buffers.
set(KR_M32_TESTS_drawplane_Render "^(DrawObject|MeshShort|MeshSplitTask|Output)Tests\\.cpp$")
# Support library: text, XML, resources, thumbnails, settings.
set(KR_M32_TESTS_propwell_Support
  "^(ApplicationFiles|Resource|SettingKeys|Thumbnail|UTFConvert|XML|XMLWriter)Tests\\.cpp$")
# Document kernel: stored documents whole; of the model its identities,
# keys, handles, schemas and names; recorded transactions.
set(KR_M32_TESTS_docframe_DataModel
  "^(DocumentIdentity|DocumentRevision|EntityHandle|EntityKey|Naming|Schema|TypeRegistry)Tests\\.cpp$")
set(KR_M32_TESTS_docframe_Transactions "^(Dump|Recording)Tests\\.cpp$")
set(KR_M32_TESTS_docframe_ExtensionSystem "^(Config|DescriptionReader|Localization)Tests\\.cpp$")
