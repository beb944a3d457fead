#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "Math/Color.h"
#include "UObject/Object.h"

class UEdGraph;
class UEdGraphSchema;

/** The forms of a node's title. */
namespace ENodeTitleType
{
	enum Type
	{
		/** The title on the node in the graph (may have a second line). */
		FullTitle,
		/** One line, for lists and descriptions. */
		ListView,
		/** The title the user edits in place (custom events, comments). */
		EditableTitle,
		/** The name in the add-node menu. */
		MenuTitle,
		MAX_TitleTypes,
	};
}

/** Whether the advanced pins of a node are shown. */
namespace ENodeAdvancedPins
{
	enum Type
	{
		NoPins,
		Shown,
		Hidden,
	};
}

enum class ENodeEnabledState : uint8
{
	Enabled,
	Disabled,
	DevelopmentOnly,
};

DECLARE_ENUM(ENodeEnabledState)
template <> UEnum* StaticEnum<ENodeAdvancedPins::Type>();

/**
 * A node of a graph: position, size, comment, enabled state, a persistent GUID and the pins it
 * owns. Subclasses make their pins in AllocateDefaultPins; ReconstructNode rebuilds them and
 * carries over links and defaults by pin name, and leaves the node untouched (not even recorded
 * for undo) when the rebuilt pins would be the ones it has.
 */
class UEdGraphNode : public UObject
{
	DECLARE_CLASS(UEdGraphNode, UObject)
public:
	UEdGraphNode() = default;
	virtual ~UEdGraphNode();
	/** Reports what the pins name: default objects and the objects of their types. */
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);
	/** Takes the node's pins out of the link lists of other nodes' pins before the pins are released. */
	virtual void FinishDestroy() override;
	/** Releases the pins of every node that were trashed before the last collection (no code may hold them across it). */
	static void ReleaseTrashedPins();
	/** Its pins and what their names, defaults and link lists hold. */
	virtual void GetResourceSizeEx(FResourceSizeEx& CumulativeResourceSize) override;

	TArray<UEdGraphPin*> Pins;
	int32 NodePosX = 0;
	int32 NodePosY = 0;
	int32 NodeWidth = 0;
	int32 NodeHeight = 0;
	ENodeAdvancedPins::Type AdvancedPinDisplay = ENodeAdvancedPins::NoPins;
	ENodeEnabledState EnabledState = ENodeEnabledState::Enabled;
	bool bUserSetEnabledState = false;
	bool bCanRenameNode = false;
	bool bCommentBubblePinned = false;
	bool bCommentBubbleVisible = false;
	bool bCommentBubbleMakeVisible = false;
	bool bHasCompilerMessage = false;
	int32 ErrorType = 0;
	FString ErrorMsg;
	FString NodeComment;
	FGuid NodeGuid;
	/**
	 * The pin records ("CustomProperties Pin ..." lines) as a reflected value, so undo snapshots,
	 * which copy reflected values, capture the pins and links. Filled only while a transaction copies
	 * the node (PreSaveToTransactionBuffer .. PostSaveToTransactionBuffer) or restores it (until
	 * PostEditUndo has read it); empty otherwise, so a live node never holds a second copy of its
	 * pins. Not written to packages or the clipboard, which carry the records themselves.
	 */
	FString PinSnapshot;

	// Pins

	virtual void AllocateDefaultPins() {}
	/** Rebuilds the pins; links, defaults and PinIds move to the new pins of the same name and direction. Unmatched pins in use (linked, or with a value other than their default) stay as orphans. */
	virtual void ReconstructNode();
	/** Called once after a user placed a new node (before AllocateDefaultPins). */
	virtual void PostPlacedNewNode() {}
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, const FEdGraphPinType& InPinType, const FName PinName, int32 Index = INDEX_NONE);
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, const FName PinSubCategory, UObject* PinSubCategoryObject, const FName PinName, const FCreatePinParams& PinParams = FCreatePinParams());
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, const FName PinName, const FCreatePinParams& PinParams = FCreatePinParams());
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, UObject* PinSubCategoryObject, const FName PinName, const FCreatePinParams& PinParams = FCreatePinParams());
	UEdGraphPin* CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, const FName PinSubCategory, const FName PinName, const FCreatePinParams& PinParams = FCreatePinParams());
	/** Name compared without letter case; EGPD_MAX matches either direction. */
	UEdGraphPin* FindPin(const FName PinName, EEdGraphPinDirection Direction = EGPD_MAX) const;
	UEdGraphPin* FindPin(const FString& PinName, EEdGraphPinDirection Direction = EGPD_MAX) const;
	UEdGraphPin* FindPin(const TCHAR* PinName, EEdGraphPinDirection Direction = EGPD_MAX) const;
	UEdGraphPin* FindPinChecked(const FName PinName, EEdGraphPinDirection Direction = EGPD_MAX) const;
	UEdGraphPin* FindPinById(const FGuid& PinId) const;
	UEdGraphPin* GetPinAt(int32 Index) const { return Pins.IsValidIndex(Index) ? Pins[Index] : nullptr; }
	const TArray<UEdGraphPin*>& GetAllPins() const { return Pins; }
	/** Breaks the pin's links and removes it from the node. */
	bool RemovePin(UEdGraphPin* Pin);
	void BreakAllNodeLinks();
	/** Discards all pins (links broken) without making new ones. */
	void DiscardPins();

	// Notifications

	virtual void PinConnectionListChanged(UEdGraphPin* Pin) { (void)Pin; }
	virtual void NodeConnectionListChanged() {}
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) { (void)Pin; }

	// Identity and display

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const;
	virtual FText GetTooltipText() const;
	virtual FLinearColor GetNodeTitleColor() const { return FLinearColor(0.4f, 0.62f, 1.0f, 1.0f); }
	virtual bool CanUserDeleteNode() const { return true; }
	virtual bool CanDuplicateNode() const { return true; }
	/** Whether a pasted copy of this node may be added to TargetGraph (its schema must accept it). */
	virtual bool CanPasteHere(const UEdGraph* TargetGraph) const;
	/** Called on a pasted node after it joined its graph, before it is rebuilt. */
	virtual void PostPasteNode() {}
	virtual bool GetCanRenameNode() const { return bCanRenameNode; }
	virtual void OnRenameNode(const FString& NewName) { (void)NewName; }
	void CreateNewGuid();
	UEdGraph* GetGraph() const;
	const UEdGraphSchema* GetSchema() const;
	bool IsNodeEnabled() const { return EnabledState == ENodeEnabledState::Enabled; }
	ENodeEnabledState GetDesiredEnabledState() const { return EnabledState; }
	void SetEnabledState(ENodeEnabledState NewState, bool bUserAction = true);
	bool IsAutomaticallyPlacedGhostNode() const { return false; }
	/** Takes the node out of its graph's use: links broken, marked garbage. */
	virtual void DestroyNode();
	/** Whether the node has pins in the advanced view. */
	bool HasAdvancedPins() const;

	// Text form

	/** One "CustomProperties Pin (...)" line per pin. */
	virtual void ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form) override;
	/** Reads one "Pin (...)" record; a fresh pin list begins with the first record of an import. */
	virtual void ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn) override;
	virtual void PostEditImport() override;
	virtual void PostEditUndo() override;
	/** During a package load, links wait for PostLoadPackageText: the graph resolves its nodes' links at once. */
	virtual void PostLoad() override;
	/** Links the graph did not settle (a node in no graph's list) name no pin: each is dropped and told to Warn. */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
	/** The pins read from the original's records join up: links name the copies of the linked nodes. */
	virtual void PostDuplicate(bool bDuplicateForPIE) override;
	/** Refreshes the pin snapshot right before a transaction copies the node's values. */
	virtual void PreSaveToTransactionBuffer() override;
	/** Empties the pin snapshot once the transaction holds its copy. */
	virtual void PostSaveToTransactionBuffer() override;
	/** Rewrites PinSnapshot from the current pins. */
	void RefreshPinSnapshot();

	/** Ends a pin import: pins not read again are trashed, split pins find their parent and members. */
	void FinishPinImport();
	/**
	 * Turns pending links into pointers. NameMap (original name -> object) is searched first, then
	 * the nodes of the graph by name. Unresolved links are dropped when bDropUnresolved.
	 */
	void ResolvePendingLinks(const TMap<FString, UObject*>* NameMap, bool bDropUnresolved);
	/** Resolves whatever links any node still has pending (after undo or load of several nodes). */
	static void ResolveAllPendingLinks();
	/**
	 * After a package load, once every node of Graph has its pins: the links its nodes' records name
	 * are resolved by node name and PinId, or by PinId alone when the node name is stale (a PinId is
	 * unique in a file). A link that names no pin of the graph, or that the other pin's record does not
	 * name back, is dropped and told to Warn.
	 */
	static void SettleLinksAfterLoad(UEdGraph& Graph, FOutputDevice* Warn);
	/**
	 * After a clipboard import, for the copies of its nodes the text holds (one selection copied
	 * twice into one text is two copies), each with the map from its names in the text to its nodes:
	 * a link resolves to the node of its own copy that its record names, by PinId, or by PinId alone
	 * among the pasted pins when that node lacks it (two nodes of one name, a node of another copy).
	 * Links to nodes outside the text are dropped, as a copy of part of a graph leaves them; a link to
	 * a pasted node that names none of its pins, and one the other pin's record does not name back,
	 * is dropped and told to Warn under the nodes' names in the text.
	 */
	static void SettleLinksAfterPaste(const TArray<TArray<UEdGraphNode*>>& Copies, const TArray<TMap<FString, UObject*>>& NameMaps, FOutputDevice* Warn);
	/** While positive, PostEditImport leaves link resolution to the caller (clipboard import). */
	static int32 DeferLinkResolutionDepth;

protected:
	/**
	 * Turns pending links into the pins FindTarget answers, in their recorded order. Links it answers
	 * with nothing are dropped when bDropUnresolved (and told to Warn when given), else left pending.
	 */
	void ResolvePendingLinksWith(TFunctionRef<UEdGraphPin*(const UEdGraphPin& From, const UEdGraphPin::FPendingLink& Link)> FindTarget, bool bDropUnresolved, FOutputDevice* Warn);
	/** Copies data of an old pin into a new one during ReconstructNode (defaults, links). */
	virtual void ReconstructSinglePin(UEdGraphPin* NewPin, UEdGraphPin* OldPin);
	/**
	 * Called before PostEditUndo replays the pin snapshot. The snapshot describes the node's pins and
	 * custom state completely, so whatever it does not mention must go: the base starts a fresh pin
	 * import; nodes with more custom state clear it here.
	 */
	virtual void BeginSnapshotRestore();
	/** Starts reading pin records: the current pins are set aside, to be reused by PinId or trashed. */
	void BeginPinImport();
	/** Splits the new pins whose old pins of the same name and direction were split. */
	void RestoreSplitPins(const TArray<UEdGraphPin*>& OldPins);
	/**
	 * True when ReconstructNode would give the node back the pins it has: AllocateDefaultPins makes
	 * the same pins in the same order, with the same types, names, flags and defaults once the
	 * current pins' data is carried over, and no pin is split or orphaned.
	 */
	bool WouldReconstructKeepPins();
	/** Turns the split-pin PinIds read from text into pointers. */
	void ResolveSplitPins();
	/** Keeps a pin object alive after it left the node (other code may still hold the pointer) until the next collection. */
	void TrashPin(UEdGraphPin* Pin);

	bool bImportingPins = false;
	TArray<UEdGraphPin*> PinsBeforeImport;
	TArray<UEdGraphPin*> TrashedPins;
};

