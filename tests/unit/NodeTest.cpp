// Node chains, updates, cameras and the scene's update order and transform freezing.
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/PositionController.h"
#include "scene/Scene.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// A Group is used so that every helper node is a concrete node with nothing set but its name.
Ref<Node> named(const std::string& name)
{
    Ref<Node> node(new Group());
    node->name = name;
    return node;
}

// Names are single characters, so the joined string reads as the order of the sibling chain. A
// null head gives an empty string.
std::string chain(const Node* head)
{
    std::string names;
    for (const Node* n = head; n; n = n->nextSibling.get())
        names += n->name;
    return names;
}

// head -> followers..., each given the parent.
Ref<Node> makeChain(const std::string& names, Node* parent = nullptr)
{
    // Only the head is held here. Each later node is owned through its predecessor's nextSibling,
    // while last is a raw pointer used to append. Empty names give a null head.
    Ref<Node> head;
    Node* last = nullptr;
    for (char c : names) {
        Ref<Node> node = named(std::string(1, c));
        // Only the parent pointer is set. The parent's firstChild is left alone, so callers that
        // need the chain under the parent assign firstChild themselves.
        node->parent = parent;
        if (last)
            last->nextSibling = node;
        else
            head = node;
        last = node.get();
    }
    return head;
}

// Keys take the value first and then the time. For line(0, 0, 4, 2) the value at time 1 is 2,
// which the update tests rely on.
Ref<Envelope> line(float v0, float t0, float v1, float t1)
{
    Ref<Envelope> envelope(new Envelope());
    EnvelopeKey a(v0, t0), b(v1, t1);
    a.shape = b.shape = EnvelopeKey::LINEAR;
    envelope->addKey(a);
    envelope->addKey(b);
    return envelope;
}
}

TEST(Node, AddSiblingPlacesTheInsertedChain)
{
    Ref<Node> parent = named("P");
    const struct {
        const char* head;
        bool append;
        const char* expected;
    } cases[] = {
        {"ab", true, "abxy"},  // appended after the last node of head's chain
        {"ab", false, "axyb"}, // directly after head, head's follower after the inserted chain
        {"a", true, "axy"},    // nothing follows head: directly after it
        {"a", false, "axy"},
    };
    // Head's chain has P as its parent and the inserted chain has none. After insertion, every
    // node must report P, so addSibling reparents the inserted nodes to head's parent.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.head) + (c.append ? " append" : " insert"));
        Ref<Node> head = makeChain(c.head, parent.get());
        Ref<Node> inserted = makeChain("xy");
        EXPECT_TRUE(Node::addSibling(head.get(), inserted.get(), c.append));
        EXPECT_EQ(chain(head.get()), c.expected);
        for (Node* n = head.get(); n; n = n->nextSibling.get())
            EXPECT_EQ(n->parent, parent.get()) << n->name;
    }
}

TEST(Node, AddSiblingRefusesAChainThatWouldLoop)
{
    // Each refused call would make the chain reach itself: head after itself, b (already after
    // head) inserted after head, or head appended after b, which follows it. A null chain is
    // refused as well. The final check proves that refusals change nothing.
    Ref<Node> head = makeChain("abc");
    Node* b = head->nextSibling.get();
    EXPECT_FALSE(Node::addSibling(head.get(), head.get(), true));
    EXPECT_FALSE(Node::addSibling(head.get(), b, false));
    EXPECT_FALSE(Node::addSibling(b, head.get(), true));
    EXPECT_FALSE(Node::addSibling(head.get(), nullptr, true));
    EXPECT_EQ(chain(head.get()), "abc");
}

TEST(Node, InsertChildSlidesANodeAboveTheFormerChildren)
{
    Ref<Node> parent = named("P");
    Ref<Node> former = makeChain("xy", parent.get());
    parent->firstChild = former;

    // The inserted node already has a child: the former chain goes below its deepest first child.
    Ref<Node> state = named("S");
    Ref<Node> inner = named("I");
    state->firstChild = inner;
    inner->parent = state.get();

    EXPECT_TRUE(Node::insertChild(parent.get(), state.get()));
    EXPECT_EQ(parent->firstChild.get(), state.get());
    EXPECT_EQ(state->parent, parent.get());
    EXPECT_EQ(inner->firstChild.get(), former.get());
    EXPECT_EQ(chain(inner->firstChild.get()), "xy");
    for (Node* n = inner->firstChild.get(); n; n = n->nextSibling.get())
        EXPECT_EQ(n->parent, inner.get());

    // Without former children, the inserted node just becomes the first child and gains no
    // children of its own.
    Ref<Node> empty = named("E");
    Ref<Node> only = named("O");
    EXPECT_TRUE(Node::insertChild(empty.get(), only.get()));
    EXPECT_EQ(empty->firstChild.get(), only.get());
    EXPECT_EQ(only->firstChild.get(), nullptr);
}

TEST(Node, InsertChildRefusesLoops)
{
    Ref<Node> parent = named("P");
    Ref<Node> child = named("C");
    // C is now P's only child, so every later call would put a node below itself.
    ASSERT_TRUE(Node::insertChild(parent.get(), child.get()));
    EXPECT_FALSE(Node::insertChild(child.get(), parent.get())); // an ancestor
    EXPECT_FALSE(Node::insertChild(parent.get(), parent.get()));
    EXPECT_FALSE(Node::insertChild(parent.get(), child.get())); // already a child: would sit below itself
    EXPECT_EQ(parent->firstChild.get(), child.get());
    EXPECT_EQ(child->firstChild.get(), nullptr);
}

// Edits that would put a node below itself, or a node's followers under a
// parent that does not hold them, are refused and change nothing.
TEST(Node, EditsThatWouldCloseALoopThroughAnAncestorAreRefused)
{
    // The tree is R, then C, then G, built through insertChild so parent links and firstChild
    // agree.
    Ref<Node> root = named("R");
    Ref<Node> child = named("C");
    Ref<Node> grandchild = named("G");
    ASSERT_TRUE(Node::insertChild(root.get(), child.get()));
    ASSERT_TRUE(Node::insertChild(child.get(), grandchild.get()));

    EXPECT_FALSE(Node::addSibling(child.get(), root.get(), true));        // a parent beside its own child
    EXPECT_FALSE(Node::addSibling(grandchild.get(), root.get(), false));  // a grandparent, likewise
    EXPECT_FALSE(Node::insertChild(root.get(), grandchild.get()));        // the former child would go below its own child
    EXPECT_FALSE(Node::insertChild(grandchild.get(), root.get()));        // an ancestor below its descendant

    // After four refusals, every child, sibling and parent link is still as it was built.
    EXPECT_EQ(root->firstChild.get(), child.get());
    EXPECT_EQ(child->firstChild.get(), grandchild.get());
    EXPECT_EQ(grandchild->firstChild.get(), nullptr);
    EXPECT_EQ(root->nextSibling.get(), nullptr);
    EXPECT_EQ(child->nextSibling.get(), nullptr);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(grandchild->parent, child.get());
}

TEST(Node, InsertedNodeLeavesItsFollowersWithTheirParent)
{
    // O holds a b c; b is slid in as the only direct child of P.
    Ref<Node> oldParent = named("O");
    // The chain is assigned to firstChild by hand because makeChain only sets parent pointers.
    oldParent->firstChild = makeChain("abc", oldParent.get());
    // b is held by its own Ref, so it stays alive while it is cut out of O's chain and no longer
    // owned there.
    Ref<Node> b = oldParent->firstChild->nextSibling;
    Ref<Node> parent = named("P");
    parent->firstChild = makeChain("x", parent.get());

    // Three things must happen together: b takes P's former child x below it, leaves P with only
    // b, and closes the gap in O's chain, so O keeps a and c with their parent unchanged.
    ASSERT_TRUE(Node::insertChild(parent.get(), b.get()));
    EXPECT_EQ(chain(parent->firstChild.get()), "b");
    EXPECT_EQ(b->parent, parent.get());
    EXPECT_EQ(chain(b->firstChild.get()), "x");
    EXPECT_EQ(b->firstChild->parent, b.get());
    EXPECT_EQ(chain(oldParent->firstChild.get()), "ac");
    for (Node* n = oldParent->firstChild.get(); n; n = n->nextSibling.get())
        EXPECT_EQ(n->parent, oldParent.get()) << n->name;

    // The first child moves the same way.
    Ref<Node> a = oldParent->firstChild;
    Ref<Node> other = named("Q");
    ASSERT_TRUE(Node::insertChild(other.get(), a.get()));
    EXPECT_EQ(chain(other->firstChild.get()), "a");
    EXPECT_EQ(chain(oldParent->firstChild.get()), "c");

    // A top-level node with followers has no chain to leave them in: refused.
    Ref<Node> loose = makeChain("uv");
    // u has no parent whose chain could keep v. The refusal leaves both the loose chain and P's
    // children untouched.
    EXPECT_FALSE(Node::insertChild(parent.get(), loose.get()));
    EXPECT_EQ(chain(loose.get()), "uv");
    EXPECT_EQ(chain(parent->firstChild.get()), "b");
}

TEST(Node, ChildrenOutlivingTheirParentLoseTheLinkToIt)
{
    Ref<Node> parent = named("P");
    Ref<Node> first = named("a");
    Ref<Node> second = named("b");
    ASSERT_TRUE(Node::insertChild(parent.get(), first.get()));
    ASSERT_TRUE(Node::addSibling(first.get(), second.get(), true));
    ASSERT_EQ(second->parent, parent.get());
    // This drops the only outside reference to P, which destroys it. Its children's raw parent
    // pointers must then be cleared, which the checks below confirm for the first child and for a
    // sibling added later.
    parent.reset();
    EXPECT_EQ(first->parent, nullptr);
    EXPECT_EQ(second->parent, nullptr);
    first->update(0.0f); // no parent to read the world matrix from
}

TEST(Node, AddControllerKeepsOneEntryPerObject)
{
    Ref<Node> node = named("n");
    // The same controller object is added twice and counts once. A second controller with equal,
    // empty envelopes is a separate object and counts again, so the total is 2.
    Ref<Controller> controller(new PositionController(line(0, 0, 1, 1), {}, {}));
    node->addController(controller);
    node->addController(controller);
    node->addController(Ref<Controller>(new PositionController({}, {}, {})));
    EXPECT_EQ(node->controllers.size(), 2u);
}

TEST(Node, UpdateRunsControllersThenLocalThenWorld)
{
    Ref<Node> parent = named("P");
    // P is static at x = 10. C's controller moves its x from 0 to 4 over two time units, so at
    // time 1 its local x is 2 and its world x is 10 + 2 = 12.
    parent->transform.flags = Transform::HAS_TRANSLATION;
    parent->transform.position = {10, 0, 0};
    Ref<Node> child = named("C");
    ASSERT_TRUE(Node::insertChild(parent.get(), child.get()));
    child->transform.flags = Transform::HAS_TRANSLATION | Transform::ANIMATED;
    child->addController(Ref<Controller>(new PositionController(line(0, 0, 4, 2), {}, {})));
    // The parent is updated first so that the child combines its local matrix with an up-to-date
    // parent world matrix.
    parent->update(1.0f);
    child->update(1.0f);
    EXPECT_EQ(child->transform.position, Vector3(2, 0, 0));
    EXPECT_EQ(child->transform.worldPosition, Vector3(12, 0, 0));
}

TEST(Node, ReleasingALongSiblingChainDoesNotRecurse)
{
    Ref<Node> head = makeChain("h");
    Node* last = head.get();
    // Each new node is owned only by its predecessor's nextSibling, so releasing the head releases
    // 500000 nodes. The test passes by finishing without running out of stack.
    for (int i = 0; i < 500000; ++i) {
        Ref<Node> next(new Group());
        last->nextSibling = next;
        last = next.get();
    }
    head.reset();
    SUCCEED();
}

TEST(Camera, ProjectionFromFovAndAspect)
{
    // The values below fit a field of view of 90 degrees, near 1 and far 3. The depth terms are
    // -(3 + 1) / (3 - 1) = -2 and -2 · 3 · 1 / (3 - 1) = -3.
    Camera camera(90.0f, 1.0f, 3.0f);
    camera.setAspect(2.0f);
    // top = near · tan(45°) = 1, right = 2.
    EXPECT_NEAR(camera.projection(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(camera.projection(1, 1), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(camera.projection(2, 2), -2.0f);
    EXPECT_FLOAT_EQ(camera.projection(2, 3), -3.0f);
    EXPECT_FLOAT_EQ(camera.projection(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(camera.projection(3, 3), 0.0f);

    // 22.5 is half of the new 45-degree field of view, and 0.017453292 converts degrees to
    // radians.
    camera.setFov(45.0f);
    EXPECT_FLOAT_EQ(camera.fov, 45.0f);
    camera.setAspect(1.0f);
    EXPECT_NEAR(camera.projection(1, 1), 1.0f / std::tan(22.5f * 0.017453292f), 1e-5f);
}

TEST(Camera, ViewIsTheInverseOfTheLocalMatrix)
{
    Ref<Node> parent = named("P");
    parent->transform.flags = Transform::HAS_TRANSLATION;
    parent->transform.position = {100, 0, 0};
    parent->update(0);
    Ref<Camera> camera(new Camera(45, 0.25f, 256));
    // The parent is linked only through the raw pointer, and its 100 on x must not appear in the
    // view.
    camera->parent = parent.get();
    camera->transform.flags = Transform::HAS_TRANSLATION | Transform::HAS_ROTATION;
    camera->transform.position = {1, 2, 3};
    camera->transform.rotation = {0.5f, 0, 0};
    camera->update(0);
    // The parent is not part of the view: cameras live at the top level.
    const Matrix4 product = camera->view * camera->transform.local;
    // Rotation brings float rounding, so each of the 16 entries is compared with a tolerance
    // instead of exactly.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], Matrix4::identity()[i], 1e-5f);
}

TEST(Scene, UpdateVisitsParentsBeforeChildren)
{
    // root -> (a -> (b)), sibling c. Every node moves by 1 on x relative to its parent.
    Ref<Node> root = named("r");
    // Each controller sets the local x equal to the time, because it goes from 0 to 2 over two
    // time units. b's world x is then the sum of three local values, but only if every parent is
    // updated before its children within the same update call. c is a top-level sibling, so it
    // gets only its own value.
    Ref<Node> a = named("a"), b = named("b"), c = named("c");
    // The return values are not checked here; the earlier tests cover refusals.
    Node::insertChild(root.get(), a.get());
    Node::insertChild(a.get(), b.get());
    Node::addSibling(root.get(), c.get(), true);
    for (Node* n : {root.get(), a.get(), b.get(), c.get()}) {
        n->transform.flags = Transform::HAS_TRANSLATION | Transform::ANIMATED;
        n->addController(Ref<Controller>(new PositionController(line(0, 0, 2, 2), {}, {})));
    }
    // Only root is given to the scene; c is reached through root's sibling chain.
    Scene scene(root);
    scene.time = 1.0f;
    scene.update();
    EXPECT_EQ(b->transform.worldPosition, Vector3(3, 0, 0));
    EXPECT_EQ(c->transform.worldPosition, Vector3(1, 0, 0));
    scene.time = 2.0f;
    scene.update();
    EXPECT_EQ(b->transform.worldPosition, Vector3(6, 0, 0));
}

TEST(Scene, CacheTransformsFreezesWhatNeverMoves)
{
    // The log is captured so that the scene's count and cache lines can be checked.
    TestLog log;
    // root (static) -> mover (animated) -> rider (static); root's sibling still (static) -> leaf (static).
    Ref<Node> root = named("root"), mover = named("mover"), rider = named("rider");
    Ref<Node> still = named("still"), leaf = named("leaf");
    Node::insertChild(root.get(), mover.get());
    Node::insertChild(mover.get(), rider.get());
    Node::addSibling(root.get(), still.get(), true);
    Node::insertChild(still.get(), leaf.get());
    mover->transform.flags = Transform::HAS_TRANSLATION | Transform::ANIMATED;
    mover->addController(Ref<Controller>(new PositionController(line(0, 0, 10, 10), {}, {})));
    rider->transform.flags = Transform::HAS_TRANSLATION;
    rider->transform.position = {0, 1, 0};
    still->transform.flags = Transform::HAS_TRANSLATION;
    still->transform.position = {0, 0, 5};
    leaf->transform.flags = Transform::HAS_TRANSLATION;
    leaf->transform.position = {1, 0, 0};

    Scene scene(root);
    scene.cacheTransforms();
    // All five nodes are counted. Four have a frozen local matrix, which leaves out only the
    // animated mover. Three have a frozen world matrix: root, still and leaf. The mover moves, and
    // the rider's world depends on the mover.
    EXPECT_EQ(scene.nodeCount, 5);
    EXPECT_EQ(scene.cachedLocalCount, 4);
    EXPECT_EQ(scene.cachedWorldCount, 3);
    EXPECT_TRUE(log.contains("Scene node count : 5 "));
    EXPECT_TRUE(log.contains("Cached node transforms - local:4 world:3"));

    const uint32_t frozen = Transform::LOCAL_CACHED | Transform::WORLD_CACHED;
    EXPECT_EQ(mover->transform.flags & frozen, 0u);
    EXPECT_EQ(rider->transform.flags & frozen, Transform::LOCAL_CACHED);
    EXPECT_EQ(leaf->transform.flags & frozen, frozen);
    // The leaf's world position, still's 5 on z plus leaf's 1 on x, is already set by
    // cacheTransforms without any update.
    EXPECT_EQ(leaf->transform.worldPosition, Vector3(1, 0, 5));

    // The rider's local matrix is frozen, its world matrix follows the mover.
    scene.time = 5.0f;
    scene.update();
    EXPECT_EQ(rider->transform.worldPosition, Vector3(5, 1, 0));
    // Once the world matrix is frozen, later edits to the local position are ignored.
    leaf->transform.position = {7, 7, 7};
    scene.update();
    EXPECT_EQ(leaf->transform.worldPosition, Vector3(1, 0, 5));
}
