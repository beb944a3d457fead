#include "SorvanixStructureBatch.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Misc/FeedbackContext.h"
#include "Kismet2/Kismet2NameValidators.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Shell/SorvanixMemberNames.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixValueText.h"
#include "Templates/UniquePtr.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

namespace SorvanixStructure
{
	FString FOperation::GetString(const TCHAR* Key) const
	{
		return Keys.GetStringField(Key);
	}

	bool FOperation::GetBool(const TCHAR* Key) const
	{
		bool bValue = false;
		return Keys.TryGetBoolField(Key, bValue) && bValue;
	}

	bool FOperation::Has(const TCHAR* Key) const
	{
		return Keys.HasField(Key);
	}

	bool FOperation::CheckNewMemberName(const FString& Name)
	{
		const FString Unfit = SorvanixNameRules::WhyNotObjectName(Name);
		if (!Unfit.IsEmpty())
		{
			return Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid name '%s': %s"), *SorvanixUtils::EscapeControlCharacters(Name), *Unfit));
		}
		// Only the validator's rules for characters and length are asked, so it gets no Blueprint
		// whose every member name it would collect for each operation of a batch.
		FKismetNameValidator Validator(nullptr);
		const EValidatorResult Verdict = Validator.IsValid(Name);
		const bool bRefused = Verdict == EValidatorResult::ContainsInvalidCharacters || Verdict == EValidatorResult::TooLong || Verdict == EValidatorResult::EmptyName;
		if (!bRefused && !SorvanixToolArgs::HasControlCharacter(Name))
		{
			return true;
		}
		const FString Reason = bRefused ? INameValidatorInterface::GetErrorText(Name, Verdict).ToString() : FString(TEXT("Name cannot contain control characters."));
		return Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid name '%s': %s"), *SorvanixUtils::EscapeControlCharacters(Name), *Reason));
	}

	bool FOperation::CheckNameFree(const FString& Name, std::initializer_list<const TCHAR*> SameKinds, const TCHAR* SameCode, const FString& SameMessage)
	{
		const TOptional<SorvanixMemberNames::FMember> Holder = FindMemberHolder(Name);
		if (!Holder.IsSet())
		{
			return true;
		}
		if (SorvanixMemberNames::IsOfKind(Holder.GetValue(), SameKinds))
		{
			return Fail(SameCode, SameMessage);
		}
		return Fail(TEXT("INVALID_NAME"), SorvanixMemberNames::MakeRefusal(Name, Holder.GetValue()));
	}

	TOptional<SorvanixMemberNames::FMember> FOperation::FindMemberHolder(const FString& Name)
	{
		if (MemberNames == nullptr)
		{
			return SorvanixMemberNames::FindHolder(Blueprint, Name);
		}
		if (!MemberNames->IsSet())
		{
			MemberNames->Emplace(Blueprint);
		}
		return MemberNames->GetValue().FindHolder(Name);
	}

	void FOperation::NoteNewMember(const TCHAR* Kind, const FString& Name, const UObject* Object)
	{
		if (MemberNames && MemberNames->IsSet())
		{
			MemberNames->GetValue().Add(Kind, Name, Object);
		}
	}

	void FOperation::NoteRemovedMember(const FString& Name, const UObject* Object, const TCHAR* Kind)
	{
		if (MemberNames && MemberNames->IsSet())
		{
			MemberNames->GetValue().Remove(Name, Object, Kind);
		}
	}

	void FOperation::NoteRemovedGraph(const UEdGraph* Graph)
	{
		if (MemberNames && MemberNames->IsSet())
		{
			MemberNames->GetValue().RemoveGraph(Graph);
		}
	}

	bool FOperation::Succeed()
	{
		Record.SetBoolField(TEXT("success"), true);
		return true;
	}

	bool FOperation::Fail(const TCHAR* Code, const FString& Message, const TArray<FString>& Suggestions)
	{
		Record.SetBoolField(TEXT("success"), false);
		Record.SetStringField(TEXT("error_code"), Code);
		Record.SetStringField(TEXT("error"), Message);
		if (Suggestions.Num() > 0)
		{
			Record.SetField(TEXT("suggestions"), MakeStringArray(Suggestions));
		}
		return false;
	}

	TSharedPtr<FJsonValue> MakeStringArray(const TArray<FString>& Strings)
	{
		return MakeShared<FJsonValueArray>(FSorvanixModule::ToJsonStrings(Strings));
	}

	FString GetPropertyTypeText(const FProperty* Property)
	{
		FString Extended;
		const FString Type = Property->GetCPPType(&Extended);
		return Type + Extended;
	}

	FString ExportPropertyText(const FProperty* Property, UObject* Object)
	{
		return SorvanixValueText::ExportValue(Property, Property->ContainerPtrToValuePtr<void>(Object), Object);
	}

	FString WriteValueText(const FOperation& Operation, const FProperty* Property, UObject* Target, bool* bOutUnparsed)
	{
		FString Reason;
		if (!SorvanixToolArgs::CheckNumberForProperty(Property, Operation.Keys.TryGetField(TEXT("value")), TEXT("value"), Reason))
		{
			return Reason;
		}
		const FString Value = Operation.GetString(TEXT("value"));
		void* Address = Property->ContainerPtrToValuePtr<void>(Target);
		// Kept exactly, so a refused value puts back the very value that was there.
		const FString Previous = ExportPropertyText(Property, Target);
		Target->Modify(true);
		if (Property->ImportText_Direct(*Value, Address, Target, 0, GWarn) == nullptr)
		{
			if (bOutUnparsed)
			{
				*bOutUnparsed = true;
			}
			return FString::Printf(TEXT("could not parse value '%s'"), *SorvanixUtils::EscapeControlCharacters(Value));
		}
		FString Refusal;
		if (!SorvanixToolArgs::IsValueFinite(Property, Address))
		{
			Refusal = FString::Printf(TEXT("'value' must hold finite numbers only (got '%s')"), *SorvanixUtils::EscapeControlCharacters(Value));
		}
		else
		{
			Refusal = SorvanixValueText::FindMergedElements(Property, Value, Address);
		}
		if (!Refusal.IsEmpty())
		{
			Property->ImportText_Direct(*Previous, Address, Target, 0, GWarn);
		}
		return Refusal;
	}

	FString MakeValidActionsText(const TArray<FAction>& Actions)
	{
		TArray<FString> Names;
		for (const FAction& Action : Actions)
		{
			Names.Add(Action.Name);
		}
		return TEXT("Valid actions: ") + FString::Join(Names, TEXT(", "));
	}

	namespace
	{
		class FRemovalWitness;

		/** What the operation loop gathered. */
		struct FBatchOutcome
		{
			TArray<TSharedPtr<FJsonValue>> Results;
			int32 Failures = 0;
			bool bChanging = false;
			/** The Blueprint's member names for the name checks of the batch's operations. */
			TOptional<SorvanixMemberNames::FIndex> MemberNames;
			/** What the batch's removals cost, made at its first removal. */
			TUniquePtr<FRemovalWitness> RemovalWitness;
		};

		const FAction* FindAction(const TArray<FAction>& Actions, const FString& Name)
		{
			return Actions.FindByPredicate([&Name](const FAction& Action) { return Name.Equals(Action.Name, ESearchCase::IgnoreCase); });
		}

		/**
		 * What each removal of a batch took out of the graphs that stay: the nodes it deleted with the
		 * member (the uses of a variable, the calls of a function) and the pins of the remaining nodes
		 * that lost links, so that the reply names what the removal cost. It hears the changes rather
		 * than comparing the whole Blueprint before and after, so a removal costs what it touches: a
		 * node's links are noted when it is modified (before the change, as the undo record takes
		 * it), a deletion when its graph announces it. Entries come in graph order, then node order,
		 * then pin order; a graph's node order is taken once per batch, when the batch first touches
		 * it, and follows the nodes added after.
		 */
		class FRemovalWitness
		{
		public:
			explicit FRemovalWitness(UBlueprint* InBlueprint)
				: Blueprint(InBlueprint)
			{
			}

			~FRemovalWitness()
			{
				for (TPair<UEdGraph*, FGraphOrder>& Entry : Orders)
				{
					Entry.Key->OnGraphChanged.Remove(Entry.Value.Handle);
				}
			}

			FRemovalWitness(const FRemovalWitness&) = delete;
			FRemovalWitness& operator=(const FRemovalWitness&) = delete;

			/** Starts hearing one removal. */
			void Begin()
			{
				Touched.Reset();
				TouchedSet.Reset();
				Deleted.Reset();
				DeletedSet.Reset();
				bHearing = true;
				ModifiedHandle = FCoreUObjectDelegates::OnObjectModified.AddRaw(this, &FRemovalWitness::HandleObjectModified);
			}

			/** Stops hearing; a removal that succeeded names in its record what it cost. */
			void End(FJsonObject* Record)
			{
				FCoreUObjectDelegates::OnObjectModified.Remove(ModifiedHandle);
				bHearing = false;
				// A graph removed with the member (a function's own graph) is named by the action itself:
				// a removal that touched no other graph lists no graph of the Blueprint.
				if (Record == nullptr || !TouchedAGraphThatStays())
				{
					return;
				}
				TArray<UEdGraph*> Graphs;
				Blueprint->GetAllGraphs(Graphs);
				TMap<const UEdGraph*, int32> GraphPlaces;
				for (int32 Index = 0; Index < Graphs.Num(); ++Index)
				{
					GraphPlaces.Add(Graphs[Index], Index);
				}
				const TArray<FString> DeletedNames = NameDeleted(GraphPlaces);
				const TArray<FString> Unlinked = NameUnlinked(GraphPlaces);
				if (DeletedNames.Num() > 0)
				{
					Record->SetArrayField(TEXT("deleted_nodes"), FSorvanixModule::ToJsonStrings(DeletedNames));
				}
				if (Unlinked.Num() > 0)
				{
					Record->SetArrayField(TEXT("unlinked_pins"), FSorvanixModule::ToJsonStrings(Unlinked));
				}
			}

		private:
			/** Where a graph's nodes stand, from when the batch first touched it, with the nodes added since at the end. */
			struct FGraphOrder
			{
				TMap<const UEdGraphNode*, int32> Places;
				int32 NextPlace = 0;
				FDelegateHandle Handle;
			};

			/** A node the removal modified, with its links before. */
			struct FTouchedNode
			{
				const UEdGraphNode* Node = nullptr;
				UEdGraph* Graph = nullptr;
				TMap<FString, int32> LinksBefore;
			};

			struct FDeletedNode
			{
				const UEdGraphNode* Node = nullptr;
				const UEdGraph* Graph = nullptr;
				/** Its place in its graph; a node the order never saw comes after the others, as deleted. */
				int32 Place = MAX_int32;
				int32 Sequence = 0;
			};

			bool TouchedAGraphThatStays() const
			{
				return Touched.ContainsByPredicate([](const FTouchedNode& Entry) { return IsValid(Entry.Graph); })
					|| Deleted.ContainsByPredicate([](const FDeletedNode& Entry) { return IsValid(Entry.Graph); });
			}

			/** The link count of each linked pin of Node, or of every pin when bAllPins (a pin that lost all its links counts too). */
			static void NoteLinkCounts(const UEdGraphNode* Node, TMap<FString, int32>& Counts, bool bAllPins)
			{
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					if (Pin && (bAllPins || Pin->LinkedTo.Num() > 0))
					{
						Counts.Add(Pin->PinName.ToString(), Pin->LinkedTo.Num());
					}
				}
			}

			/** The order of a graph of this Blueprint, taken the first time the batch touches it; null for other graphs. */
			FGraphOrder* FindOrder(UEdGraph* Graph)
			{
				if (FGraphOrder* Order = Orders.Find(Graph))
				{
					return Order;
				}
				if (Graph == nullptr || FBlueprintEditorUtils::FindBlueprintForGraph(Graph) != Blueprint)
				{
					return nullptr;
				}
				FGraphOrder& Order = Orders.Add(Graph, FGraphOrder());
				TakeOrder(*Graph, Order);
				Order.Handle = Graph->OnGraphChanged.AddRaw(this, &FRemovalWitness::HandleGraphChanged);
				return &Order;
			}

			static void TakeOrder(const UEdGraph& Graph, FGraphOrder& Order)
			{
				Order.Places.Reset();
				for (const UEdGraphNode* Node : Graph.Nodes)
				{
					if (Node)
					{
						Order.Places.Add(Node, Order.Places.Num());
					}
				}
				Order.NextPlace = Order.Places.Num();
			}

			void HandleObjectModified(UObject* Object)
			{
				if (UEdGraph* Graph = Cast<UEdGraph>(Object))
				{
					// A graph is modified before it loses a node: its order is taken while it still holds it.
					FindOrder(Graph);
					return;
				}
				const UEdGraphNode* Node = Cast<UEdGraphNode>(Object);
				if (Node == nullptr || TouchedSet.Contains(Node))
				{
					return;
				}
				UEdGraph* Graph = Node->GetGraph();
				if (FindOrder(Graph) == nullptr)
				{
					return;
				}
				TouchedSet.Add(Node);
				FTouchedNode& Entry = Touched.AddDefaulted_GetRef();
				Entry.Node = Node;
				Entry.Graph = Graph;
				NoteLinkCounts(Node, Entry.LinksBefore, false);
			}

			void HandleGraphChanged(const FEdGraphEditAction& Action)
			{
				FGraphOrder* Order = Orders.Find(Action.Graph);
				if (Order == nullptr)
				{
					return;
				}
				for (const UEdGraphNode* Node : Action.Nodes)
				{
					if (Action.Action & GRAPHACTION_AddNode)
					{
						if (!Order->Places.Contains(Node))
						{
							Order->Places.Add(Node, Order->NextPlace++);
						}
					}
					else if ((Action.Action & GRAPHACTION_RemoveNode) && bHearing && Node && !DeletedSet.Contains(Node))
					{
						DeletedSet.Add(Node);
						const int32* Place = Order->Places.Find(Node);
						Deleted.Add({Node, Action.Graph, Place ? *Place : MAX_int32, Deleted.Num()});
					}
				}
			}

			TArray<FString> NameDeleted(const TMap<const UEdGraph*, int32>& GraphPlaces) const
			{
				TArray<const FDeletedNode*> Named;
				for (const FDeletedNode& Entry : Deleted)
				{
					if (GraphPlaces.Contains(Entry.Graph))
					{
						Named.Add(&Entry);
					}
				}
				Named.Sort([&GraphPlaces](const FDeletedNode& A, const FDeletedNode& B)
					{
						const int32 GraphA = GraphPlaces.FindChecked(A.Graph);
						const int32 GraphB = GraphPlaces.FindChecked(B.Graph);
						return GraphA != GraphB ? GraphA < GraphB : A.Place != B.Place ? A.Place < B.Place : A.Sequence < B.Sequence;
					});
				TArray<FString> Names;
				for (const FDeletedNode* Entry : Named)
				{
					Names.Add(FString::Printf(TEXT("%s: %s (%s)"), *Entry->Graph->GetName(), *Entry->Node->GetName(), *Entry->Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString()));
				}
				return Names;
			}

			TArray<FString> NameUnlinked(const TMap<const UEdGraph*, int32>& GraphPlaces)
			{
				TArray<TPair<int64, const FTouchedNode*>> Kept;
				for (const FTouchedNode& Entry : Touched)
				{
					const int32* GraphPlace = GraphPlaces.Find(Entry.Graph);
					const int32 Place = GraphPlace && !DeletedSet.Contains(Entry.Node) ? FindPlace(*Entry.Graph, Entry.Node) : INDEX_NONE;
					if (Place != INDEX_NONE && Entry.LinksBefore.Num() > 0)
					{
						Kept.Add({(int64(*GraphPlace) << 32) | int64(Place), &Entry});
					}
				}
				Kept.Sort([](const TPair<int64, const FTouchedNode*>& A, const TPair<int64, const FTouchedNode*>& B) { return A.Key < B.Key; });
				TArray<FString> Names;
				for (const TPair<int64, const FTouchedNode*>& Entry : Kept)
				{
					const FTouchedNode& Touch = *Entry.Value;
					TMap<FString, int32> LinksAfter;
					NoteLinkCounts(Touch.Node, LinksAfter, true);
					for (const TPair<FString, int32>& Before : Touch.LinksBefore)
					{
						const int32* After = LinksAfter.Find(Before.Key);
						if (After && *After < Before.Value)
						{
							Names.Add(FString::Printf(TEXT("%s: %s.%s"), *Touch.Graph->GetName(), *Touch.Node->GetName(), *Before.Key));
						}
					}
				}
				return Names;
			}

			/**
			 * Where a kept node stands in its graph; INDEX_NONE for a node destroyed or not in the
			 * graph. A node the order has not seen came in some other way than the graph's AddNode:
			 * the order is taken again.
			 */
			int32 FindPlace(UEdGraph& Graph, const UEdGraphNode* Node)
			{
				if (!IsValid(Node) || Node->GetGraph() != &Graph)
				{
					return INDEX_NONE;
				}
				FGraphOrder& Order = Orders.FindChecked(&Graph);
				const int32* Place = Order.Places.Find(Node);
				if (Place == nullptr)
				{
					TakeOrder(Graph, Order);
					Place = Order.Places.Find(Node);
				}
				return Place ? *Place : INDEX_NONE;
			}

			UBlueprint* Blueprint;
			TMap<UEdGraph*, FGraphOrder> Orders;
			TArray<FTouchedNode> Touched;
			TSet<const UEdGraphNode*> TouchedSet;
			TArray<FDeletedNode> Deleted;
			TSet<const UEdGraphNode*> DeletedSet;
			FDelegateHandle ModifiedHandle;
			bool bHearing = false;
		};

		bool IsRemoval(const FString& ActionName)
		{
			return ActionName.StartsWith(TEXT("remove_"), ESearchCase::IgnoreCase);
		}

		/** One object element: its record, and whether it counts as changing the Blueprint. */
		void RunOperation(const FStructureTool& Tool, UBlueprint* Blueprint, const FJsonObject& Keys, FBatchOutcome& Outcome)
		{
			const TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
			Outcome.Results.Add(MakeShared<FJsonValueObject>(Record));
			FOperation Operation(Blueprint, Keys, *Record);
			Operation.MemberNames = &Outcome.MemberNames;
			FString ActionName;
			if (!Keys.TryGetStringField(TEXT("action"), ActionName) || ActionName.IsEmpty())
			{
				Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'action' field is required"));
				++Outcome.Failures;
				return;
			}
			Record->SetStringField(TEXT("action"), ActionName);
			const FAction* Action = FindAction(*Tool.Actions, ActionName);
			if (Action == nullptr || !Action->bReadOnly)
			{
				Outcome.bChanging = true;
			}
			FRemovalWitness* Witness = nullptr;
			if (Action && IsRemoval(ActionName))
			{
				if (!Outcome.RemovalWitness.IsValid())
				{
					Outcome.RemovalWitness = MakeUnique<FRemovalWitness>(Blueprint);
				}
				Witness = Outcome.RemovalWitness.Get();
				Witness->Begin();
			}
			const bool bSucceeded = Action ? Action->Run(Operation)
				: Operation.Fail(TEXT("UNKNOWN_ACTION"), FString::Printf(TEXT("Unknown action: %s"), *ActionName), {MakeValidActionsText(*Tool.Actions)});
			if (Witness)
			{
				Witness->End(bSucceeded ? Record.Get() : nullptr);
			}
			if (Action && !Action->bReadOnly && !Action->bKeepsMemberNames)
			{
				Outcome.MemberNames.Reset();
			}
			Outcome.Failures += bSucceeded ? 0 : 1;
		}

		TSharedPtr<FJsonValue> MakeMessage(const FString& Text, const TCHAR* Severity)
		{
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("message"), Text);
			Entry->SetStringField(TEXT("severity"), Severity);
			return MakeShared<FJsonValueObject>(Entry);
		}

		/** An error or warning entry of the reply; other severities are not reported. */
		void AddBySeverity(const FString& Text, int32 Severity, TArray<TSharedPtr<FJsonValue>>& OutErrors, TArray<TSharedPtr<FJsonValue>>& OutWarnings)
		{
			if (Severity <= (int32)EMessageSeverity::Error)
			{
				OutErrors.Add(MakeMessage(Text, TEXT("error")));
			}
			else if (Severity == (int32)EMessageSeverity::Warning)
			{
				OutWarnings.Add(MakeMessage(Text, TEXT("warning")));
			}
		}

		/**
		 * The findings the last compile (or the compile on load) left: those of the Blueprint itself
		 * (its parent class, interfaces, variables), as a compile lists them first, then its nodes'.
		 */
		void CollectStandingMessages(const UBlueprint* Blueprint, TArray<TSharedPtr<FJsonValue>>& OutErrors, TArray<TSharedPtr<FJsonValue>>& OutWarnings)
		{
			for (const TSharedRef<FTokenizedMessage>& Message : Blueprint->BlueprintLevelMessages)
			{
				AddBySeverity(Message->ToText().ToString(), Message->GetSeverity(), OutErrors, OutWarnings);
			}
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (const UEdGraph* Graph : Graphs)
			{
				if (Graph == nullptr)
				{
					continue;
				}
				for (const UEdGraphNode* Node : Graph->Nodes)
				{
					if (Node == nullptr || !Node->bHasCompilerMessage)
					{
						continue;
					}
					AddBySeverity(Node->ErrorMsg, Node->ErrorType, OutErrors, OutWarnings);
				}
			}
		}

		/**
		 * "compilation": the status after the batch with the errors and warnings of its compile (other
		 * severities left out); a batch that compiled nothing reports the status as it stands.
		 */
		TSharedPtr<FJsonObject> MakeCompilation(const UBlueprint* Blueprint, const FCompilerResultsLog& Log, bool bCompiled)
		{
			TArray<TSharedPtr<FJsonValue>> Errors;
			TArray<TSharedPtr<FJsonValue>> Warnings;
			for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
			{
				if (Message->GetSeverity() == EMessageSeverity::Error)
				{
					Errors.Add(MakeMessage(Message->ToText().ToString(), TEXT("error")));
				}
				else if (Message->GetSeverity() == EMessageSeverity::Warning)
				{
					Warnings.Add(MakeMessage(Message->ToText().ToString(), TEXT("warning")));
				}
			}
			if (!bCompiled)
			{
				CollectStandingMessages(Blueprint, Errors, Warnings);
			}
			const TSharedPtr<FJsonObject> Compilation = MakeShared<FJsonObject>();
			Compilation->SetBoolField(TEXT("success"), Blueprint->Status != BS_Error);
			Compilation->SetArrayField(TEXT("errors"), MoveTemp(Errors));
			Compilation->SetArrayField(TEXT("warnings"), MoveTemp(Warnings));
			return Compilation;
		}

		/** The request checks; null after answering with the failure envelope. */
		UBlueprint* CheckRequest(const FStructureTool& Tool, const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete,
			TSharedPtr<FJsonObject>& OutBody, FString& OutBlueprintText, const TArray<TSharedPtr<FJsonValue>>*& OutOperations)
		{
			OutBody = FSorvanixModule::ParseRequestBody(Request);
			if (!OutBody.IsValid())
			{
				FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
				return nullptr;
			}
			if (!OutBody->TryGetStringField(TEXT("blueprint"), OutBlueprintText) || OutBlueprintText.IsEmpty())
			{
				FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string"), {});
				return nullptr;
			}
			UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(OutBlueprintText);
			if (Blueprint == nullptr)
			{
				FSorvanixModule::SendError(OnComplete, 404, TEXT("BLUEPRINT_NOT_FOUND"), FString::Printf(TEXT("Blueprint not found: %s"), *SorvanixUtils::EscapeControlCharacters(OutBlueprintText)), {});
				return nullptr;
			}
			if (!SorvanixEditing::CheckEditableScope(Blueprint, OnComplete))
			{
				return nullptr;
			}
			if (Tool.bRequireConstructionScript && Blueprint->SimpleConstructionScript == nullptr)
			{
				FSorvanixModule::SendError(OnComplete, 400, TEXT("NO_SCS"), TEXT("Blueprint does not have a SimpleConstructionScript (not an Actor-based Blueprint)"), {});
				return nullptr;
			}
			if (!OutBody->TryGetArrayField(TEXT("operations"), OutOperations) || OutOperations == nullptr)
			{
				FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'operations' array is required"), {});
				return nullptr;
			}
			return Blueprint;
		}
	}

	void HandleRequest(const FStructureTool& Tool, const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		TSharedPtr<FJsonObject> Body;
		FString BlueprintText;
		const TArray<TSharedPtr<FJsonValue>>* Operations = nullptr;
		UBlueprint* Blueprint = CheckRequest(Tool, Request, OnComplete, Body, BlueprintText, Operations);
		if (Blueprint == nullptr)
		{
			return;
		}

		SorvanixAutoSave::FDirtiedPackages Dirtied;
		SorvanixEditing::FEditTransaction Transaction(Tool.TransactionTitle, Blueprint);
		Blueprint->Modify(true);
		FBatchOutcome Outcome;
		{
			// The whole batch is one structural change: the classes and nodes follow it once, at its end.
			FScopedBlueprintEditBatch EditBatch;
			for (const TSharedPtr<FJsonValue>& Element : *Operations)
			{
				if (const FJsonObject* Keys = SorvanixToolArgs::AsOperation(Element))
				{
					RunOperation(Tool, Blueprint, *Keys, Outcome);
				}
				else
				{
					// Never dropped: an element that is no object is a failed operation of its own.
					const TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
					Outcome.Results.Add(MakeShared<FJsonValueObject>(Record));
					FOperation(Blueprint, *Record, *Record).Fail(TEXT("BAD_OPERATION"), SorvanixToolArgs::NotAnOperationMessage);
					++Outcome.Failures;
				}
			}
			// The graphs are not heard past the operations (the compile's changes are no removal's).
			Outcome.RemovalWitness.Reset();
			if (Outcome.bChanging)
			{
				FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
			}
		}

		const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		FCompilerResultsLog Log(true);
		if (Outcome.bChanging)
		{
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		}
		else
		{
			// Nothing was asked to change: no undo step and no unsaved-changes mark.
			// Taking back the unused undo step rebuilds the classes and marks the Blueprint for a
			// compile, though nothing changed: the verdict of its last compile still stands.
			const EBlueprintStatus StatusBefore = Blueprint->Status;
			Transaction.Cancel();
			Blueprint->Status = StatusBefore;
		}
		Data->SetBoolField(TEXT("success"), Outcome.Failures == 0);
		Data->SetStringField(TEXT("blueprint"), BlueprintText);
		Data->SetNumberField(TEXT("operations_count"), Operations->Num());
		Data->SetArrayField(TEXT("results"), MoveTemp(Outcome.Results));
		Data->SetObjectField(TEXT("compilation"), MakeCompilation(Blueprint, Log, Outcome.bChanging));
		if (Outcome.bChanging)
		{
			SorvanixEditing::SaveAndReport(Blueprint, Dirtied, *Data);
		}
		FSorvanixModule::SendSuccess(OnComplete, Data);
	}
}
