#pragma once
// A columnar vector layer. Geometry is kept in flat arrays (shape -> parts ->
// points), attributes in one typed column per field (text dictionary-encoded),
// selection and deletion in bitsets. A Shape is a light handle (layer, index).
// Uids run 1..n in insertion order (uid == index + 1); deleted shapes keep
// their uid and are skipped by searches.
//
// Thread safety: const member functions (searches, locate, extent, section
// memberships, buildIndex) may be called from several threads at once; their
// lazy index and caches are built under locks. Nothing may modify the layer
// meanwhile. Calling buildIndex() first spares the workers the wait.
#include "gis/Geometry.h"
#include "gis/Result.h"
#include "gis/Section.h"
#include "gis/Utf8Text.h"
#include "gis/Value.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace gis {

class VectorLayer;
class Column;
struct SpatialIndex;
struct SpatialIndexPiece;

class Shape {
public:
    Shape() = default;
    Shape(VectorLayer* layer, std::uint32_t index) : mLayer(layer), mIndex(index) {}

    bool isValid() const { return mLayer != nullptr; }
    explicit operator bool() const { return isValid(); }
    VectorLayer* layer() const { return mLayer; }
    std::uint32_t index() const { return mIndex; }
    std::int64_t uid() const { return std::int64_t(mIndex) + 1; }

    ShapeType type() const;
    int partCount() const;
    std::span<const Point> part(int i) const;
    std::span<const Point> points() const; // all parts, contiguous
    int pointCount() const { return int(points().size()); }
    Extent extent() const;

    Value value(int field) const;
    Value value(const QString& fieldName) const; // case-insensitive; unknown field: null
    QString text(const QString& fieldName) const { return toText(value(fieldName)); }
    void setValue(int field, const Value& v);
    bool setValue(const QString& fieldName, const Value& v); // false if no such field

    bool isSelected() const;
    void setSelected(bool on);
    bool isDeleted() const;
    void remove();

    // Measures in map units (see ShapeGeometry.h).
    double length() const;
    double area() const;
    Point centroid() const;
    Point pointAt(double distance) const;

    friend bool operator==(const Shape&, const Shape&) = default;

private:
    VectorLayer* mLayer = nullptr;
    std::uint32_t mIndex = 0;
};

// Which shape types a layer can hold, in the order of the default-type rule.
enum ShapeTypeFlag : unsigned { CanPoint = 1, CanMultiPoint = 2, CanLine = 4, CanPolygon = 8, CanAll = 15 };

class VectorLayer {
public:
    explicit VectorLayer(QString name = {}, QString path = {});
    ~VectorLayer();
    VectorLayer(const VectorLayer&) = delete;
    VectorLayer& operator=(const VectorLayer&) = delete;

    // --- identity ---
    const QString& name() const { return mName; }
    void setName(const QString& n) { mName = n; }
    const QString& path() const { return mPath; } // file it was read from / is saved to; empty: in memory
    void setPath(const QString& p) { mPath = p; }
    bool isInternal() const { return mInternal; }
    void setInternal(bool on) { mInternal = on; }
    bool isVisible() const { return mVisible; } // the legend's check box
    void setVisible(bool on) {
        mVisible = on;
        ++mStyleRevision;
    }
    int transparency() const { return mTransparency; } // 100 = opaque
    void setTransparency(int t) {
        mTransparency = t;
        ++mStyleRevision;
    }
    bool settingsInProject() const { return mSettingsInProject; }
    void setSettingsInProject(bool on) { mSettingsInProject = on; }
    QString codePage() const { return mCodePage; } // encoding of the file's texts, e.g. "UTF-8", "CP1250"
    void setCodePage(const QString& c) { mCodePage = c; }

    // --- shape types ---
    ShapeType declaredType() const { return mDeclaredType; }
    void setDeclaredType(ShapeType t) { mDeclaredType = t; }
    unsigned supportedTypes() const { return mSupported; }
    void setSupportedTypes(unsigned flags) { mSupported = flags; }
    // Declared type, else the first of point, multipoint, line, polygon that the layer can hold.
    ShapeType defaultShapeType() const;

    // --- fields ---
    int fieldCount() const { return int(mFields.size()); }
    const Field& field(int i) const { return mFields[std::size_t(i)]; }
    const std::vector<Field>& fields() const { return mFields; }
    int findField(const QString& name) const; // case-insensitive; -1 if none
    // Adds a field (existing shapes get null); returns its index. If a field of
    // that name exists, returns the existing index and changes nothing.
    int addField(const Field& f);
    int addField(const QString& name, FieldType type, int width = 0, int decimals = 0) {
        return addField(Field{name, type, width, decimals});
    }
    void setFieldWidth(int i, int width) { mFields[std::size_t(i)].width = width; }
    // Adds every field of `src` that this layer lacks (name, type, width, decimals).
    void importStructure(const VectorLayer& src);
    // For each field of `src`, the index of the same-named field here, or -1.
    std::vector<int> mapFields(const VectorLayer& src) const;
    // Drops fields from index `keep` on (used to empty temporary layers).
    void truncateFields(int keep);

    // --- shapes ---
    std::uint32_t shapeCount() const { return std::uint32_t(mTypes.size()); } // including deleted
    std::uint32_t liveCount() const { return shapeCount() - mDeletedCount; }
    Shape shape(std::uint32_t index) { return Shape(this, index); }
    Shape shapeByUid(std::int64_t uid); // invalid handle if out of range or deleted
    // partStarts: index of the first point of each part in `points`; empty means one part.
    Shape addShape(ShapeType type, std::span<const Point> points,
                   std::span<const std::uint32_t> partStarts = {});
    Shape addPoint(Point p) { return addShape(ShapeType::Point, std::span<const Point>(&p, 1)); }
    // The same as addPoint for each of `points` in turn, the columns grown
    // once; returns the index of the first new shape.
    std::uint32_t addPoints(std::span<const Point> points);
    // Copy of a shape of another (or this) layer with its values; fieldMap from mapFields(src layer),
    // or empty to map by name.
    Shape addShapeCopy(const Shape& src, const std::vector<int>& fieldMap = {});
    // The same as addShapeCopy for each of `rows` of another layer in turn (the
    // same shapes, values and dictionaries), in one go; returns the index of the
    // first new shape.
    std::uint32_t appendShapes(const VectorLayer& src, std::span<const std::uint32_t> rows,
                               const std::vector<int>& fieldMap);
    void setGeometry(std::uint32_t index, ShapeType type, std::span<const Point> points,
                     std::span<const std::uint32_t> partStarts = {});
    void removeShape(std::uint32_t index);
    // Removes every shape (and the selection); fields stay.
    void clearShapes();
    // Takes the fields, shapes, values, selection and spatial index of `from`
    // in one step, for a layer filled elsewhere (off the window's thread)
    // while this one is shown; this layer's own go to `from`. Name, path,
    // look and settings (shared segment ends too) stay. Neither layer may be
    // read meanwhile.
    void takeContents(VectorLayer& from);
    void reserve(std::uint32_t shapes, std::uint32_t points);

    ShapeType type(std::uint32_t i) const { return ShapeType(mTypes[i] & kTypeBits); }
    int partCount(std::uint32_t i) const {
        const GeomRef g = geom(i);
        return g.aux >= kAroundCentre ? 1 : int(mAux[g.aux].partCount);
    }
    // A shape stored around a centre (see setRingTemplate) has its points
    // worked out into storage of the calling thread: the span stays valid
    // until that thread has read kAroundSlots other such shapes, or the layer
    // changes. Read one shape at a time (as every caller does), not a list.
    std::span<const Point> part(std::uint32_t i, int p) const;
    std::span<const Point> points(std::uint32_t i) const;
    Extent shapeExtent(std::uint32_t i) const {
        const GeomRef g = geom(i);
        Extent e;
        switch (g.aux) {
        case kOnePoint:
            e.add(mCoords[g.at]);
            return e;
        case kTwoPoints:
            e.add(mCoords[g.at]);
            e.add(mCoords[g.at + 1]);
            return e;
        case kAroundCentre: {
            // rounding is monotonic, so these are the extremes of centre + offset
            const Point c = mCoords[g.at];
            return Extent{c.x + mTemplateExtent.xmin, c.y + mTemplateExtent.ymin, c.x + mTemplateExtent.xmax,
                          c.y + mTemplateExtent.ymax};
        }
        default:
            return mAux[g.aux].extent;
        }
    }
    bool isDeleted(std::uint32_t i) const { return mDeleted[i]; }

    // Ring template: a polygon of one ring whose every vertex is exactly
    // (centre.x + offset.x, centre.y + offset.y) is kept as its centre alone
    // (the buffers of GPS fixes: millions of copies of one ring). addShape
    // checks each polygon of that many vertices; addRingAround stores one
    // directly. Shapes already stored around an earlier template are stored
    // in full first. An empty template stores every shape in full.
    void setRingTemplate(std::span<const Point> offsets);
    const std::vector<Point>& ringTemplate() const { return mTemplate; }
    Shape addRingAround(Point centre);
    bool isStoredAroundCentre(std::uint32_t i) const { return geom(i).aux == kAroundCentre; }
    static constexpr int kAroundSlots = 8;

    // Shared segment ends: a shape of one part of two points that starts
    // exactly where the shape added before it ends keeps only its second
    // point (a track's segments: one coordinate per fix instead of two).
    // Shapes read the same; off by default, and what is stored stays as it is.
    void setShareSegmentEnds(bool on) { mShareSegmentEnds = on; }
    bool sharesSegmentEnds() const { return mShareSegmentEnds; }

    // Whole coordinate array, for bulk transforms; call recomputeExtents()
    // afterwards. Shapes kept around a centre are stored in full first. With
    // shared segment ends, a shared vertex is one entry: transform each entry
    // once, by its value alone.
    std::span<Point> coordinates() {
        expandAroundCentre();
        return mCoords;
    }
    // Vertices stored, counting each ring kept around a centre in full.
    std::size_t vertexCount() const;
    void recomputeExtents();

    // --- attributes ---
    Value value(std::uint32_t i, int field) const;
    void setValue(std::uint32_t i, int field, const Value& v); // converted to the field's type
    // Fast path for readers and writers: UTF-8 text of a Text field without a
    // QString round trip. Setting empty text stores null; `append` joins the
    // text to the value already there. Non-text fields are left alone / read empty.
    void setTextUtf8(std::uint32_t i, int field, std::string_view utf8, bool append = false);
    Utf8Text textUtf8(std::uint32_t i, int field) const;
    // setTextUtf8 / setValue of one value on shapes [begin, end).
    void fillTextUtf8(std::uint32_t begin, std::uint32_t end, int field, std::string_view utf8);
    void fillValue(std::uint32_t begin, std::uint32_t end, int field, const Value& v);
    // Longest text of a field's values as written by toText (for .dbf widths).
    int maxTextLength(int field) const;
    // The column of a field (see Column.h), for evaluators that read codes or
    // raw values without building Values; nullptr for a bad index.
    const Column* column(int field) const {
        return field >= 0 && field < fieldCount() ? mColumns[std::size_t(field)].get() : nullptr;
    }
    // The same for a reader filling whole columns, one per thread: values are
    // written straight into it (v of the column's type); the layer counts as
    // changed from this call on.
    Column* columnForWriting(int field) {
        if (field < 0 || field >= fieldCount()) return nullptr;
        touchData();
        return mColumns[std::size_t(field)].get();
    }

    // --- selection (does not make the layer dirty) ---
    bool isSelected(std::uint32_t i) const { return mSelected[i]; }
    void setSelected(std::uint32_t i, bool on);
    void clearSelection();
    void invertSelection(); // live shapes only
    std::uint32_t selectedCount() const { return mSelectedCount; }

    // --- extent and search ---
    Extent extent() const; // of live shapes
    // Live shapes whose extent meets `e` (edges included), ascending index.
    std::vector<std::uint32_t> search(const Extent& e) const;
    // The same, filtered by a query of the query language; a query that does
    // not parse gives its error (Query::parse) and no shapes.
    Result<std::vector<std::uint32_t>> search(const Extent& e, const QString& query) const;
    // Nearest live shape drawn by a visible section within `tolerance` map
    // units of p (0: exactly at p); -1 if none.
    std::int64_t locate(Point p, double tolerance) const;
    void buildIndex() const;
    // Indexes the first `upTo` shapes only (a layer still growing: the
    // pieces it has whole, so that the rest need not wait for them).
    void buildIndex(std::uint32_t upTo) const;
    // Shapes per piece of the index.
    static constexpr std::uint32_t kIndexPiece = 1u << 18;
    // The first shapes the index covers (searches scan the rest one by one).
    std::uint32_t indexedCount() const;

    // --- drawing parameters ---
    std::vector<Section>& sections() { return mSections; } // call sectionsChanged() after editing
    const std::vector<Section>& sections() const { return mSections; }
    void sectionsChanged() {
        ++mStyleRevision;
        mMembership.clear();
    }
    // Membership of shapes in a section's query (cached until the layer or its
    // sections change); nullptr for a query that does not parse.
    const std::vector<bool>* sectionMembers(int section) const;
    // The same membership as ascending shape indices (deleted shapes included),
    // built on first use and cached alike; nullptr for a query that does not parse.
    const std::vector<std::uint32_t>* sectionMemberList(int section) const;
    // Both at once for drawing: the membership, whether the query meets every
    // shape, and the list unless it does (then it is 0..n-1 and not built: a
    // season's layers are that long); members nullptr for a query that does
    // not parse.
    struct SectionMembership {
        const std::vector<bool>* members = nullptr;
        bool all = false;
        const std::vector<std::uint32_t>* list = nullptr;
    };
    SectionMembership sectionMembership(int section) const;

    // --- state ---
    bool isDirty() const { return mDirty; }
    void setDirty(bool on) { mDirty = on; }
    void lock() { ++mLock; }
    void unlock() {
        if (mLock > 0) --mLock;
    }
    bool isLocked() const { return mLock > 0; }
    // Bumped on any change of geometry or attributes / of the selection / of drawing parameters.
    std::uint64_t dataRevision() const { return mDataRevision; }
    std::uint64_t selectionRevision() const { return mSelectionRevision; }
    std::uint64_t styleRevision() const { return mStyleRevision; }
    std::size_t memoryUsage() const; // bytes, approximate

private:
    void indexPiece(SpatialIndexPiece& piece) const;
    void touchData();
    const std::vector<bool>* membersLocked(int section) const;       // cache mutex held
    void resolveMemberships(const std::vector<int>& sections) const; // cache mutex held
    struct GeomRef;
    GeomRef pushGeometry(ShapeType type, std::span<const Point> pts, std::span<const std::uint32_t> starts);

    void expandAroundCentre();
    std::span<const Point> aroundCentre(std::uint32_t at) const;
    void newGeometrySerial();

    // A shape of one part of one point (a GPS fix) is its coordinate alone:
    // `at` indexes mCoords and its extent is the point; one of one part of two
    // points (a segment of a track) is its two coordinates from `at`; one kept
    // around a centre is that centre at `at`. Any other shape has a ShapeAux
    // record with its parts and extent.
    static constexpr std::uint32_t kOnePoint = UINT32_MAX;
    static constexpr std::uint32_t kTwoPoints = UINT32_MAX - 1;
    static constexpr std::uint32_t kAroundCentre = UINT32_MAX - 2;
    struct GeomRef {
        std::uint32_t at;  // kOnePoint: the point; else unused
        std::uint32_t aux; // kOnePoint, or an index into mAux
    };
    struct ShapeAux {
        std::uint32_t partBegin;
        std::uint32_t partCount;
        Extent extent;
    };
    struct PartRef {
        std::uint32_t pointBegin;
        std::uint32_t pointCount;
    };

    QString mName, mPath, mCodePage = QStringLiteral("UTF-8");
    bool mInternal = false, mVisible = true, mSettingsInProject = true, mDirty = false;
    bool mShareSegmentEnds = false;
    int mTransparency = 100;
    int mLock = 0;
    ShapeType mDeclaredType = ShapeType::Unknown;
    unsigned mSupported = CanAll;

    std::vector<Field> mFields;
    std::vector<std::unique_ptr<Column>> mColumns;

    // Per shape, its type in the low bits and how its geometry is kept (a
    // ShapeAux record, or one of the three short forms) above them; and the
    // coordinate of a short form or the index of its record: 5 bytes a shape.
    static constexpr unsigned kTypeBits = 15;
    std::vector<std::uint8_t> mTypes;
    std::vector<std::uint32_t> mAt;
    GeomRef geom(std::uint32_t i) const {
        const unsigned form = mTypes[i] >> 4;
        return form == 0 ? GeomRef{0, mAt[i]} : GeomRef{mAt[i], std::uint32_t(0u - form)};
    }
    void setGeom(std::uint32_t i, GeomRef g, ShapeType t) {
        mAt[i] = g.aux >= kAroundCentre ? g.at : g.aux;
        mTypes[i] = record(g, t);
    }
    void pushGeom(GeomRef g, ShapeType t) {
        mAt.push_back(g.aux >= kAroundCentre ? g.at : g.aux);
        mTypes.push_back(record(g, t));
    }
    static std::uint8_t record(GeomRef g, ShapeType t) {
        // kOnePoint, kTwoPoints, kAroundCentre: forms 1, 2, 3
        const unsigned form = g.aux >= kAroundCentre ? 0u - g.aux : 0u;
        return std::uint8_t(unsigned(t) | form << 4);
    }
    std::vector<PartRef> mParts;
    std::vector<Point> mCoords;
    std::vector<ShapeAux> mAux;
    std::vector<Point> mTemplate;
    Extent mTemplateExtent;
    std::uint32_t mAroundCount = 0;
    // Names this layer's geometry for the per-thread points of shapes kept
    // around a centre; renewed whenever a centre's place could be reused.
    std::uint64_t mGeometrySerial = 0;
    std::vector<bool> mSelected, mDeleted;
    std::uint32_t mSelectedCount = 0, mDeletedCount = 0;

    std::vector<Section> mSections;
    std::uint64_t mDataRevision = 1, mSelectionRevision = 1, mStyleRevision = 1;

    mutable std::unique_ptr<SpatialIndex> mIndex;
    mutable Extent mExtentCache;
    mutable bool mExtentValid = true;
    struct Membership {
        std::uint64_t dataRev, selRev;
        bool ok;
        bool all = false; // the query meets every shape
        std::vector<bool> bits;
        bool listed = false;
        std::vector<std::uint32_t> list;
    };
    mutable std::vector<std::unique_ptr<Membership>> mMembership;
    friend class Shape;
};

} // namespace gis
