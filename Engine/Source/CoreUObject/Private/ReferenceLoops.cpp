/*
 * Finds loops of object references and breaks them. BreakTreeLoops walks depth-first from each
 * root through a caller-supplied reference lister, keeping the current chain in Path and finished
 * objects in Done, both shared across roots. A reference back to an object still on the chain is
 * reported through ReportClearedAtLoad and cleared. FindPath searches a graph given by a neighbour
 * callback, for which AddSuperAndInterfaces serves with classes, and DescribePath renders any
 * route as names joined by " -> ".
 */
#include "UObject/ReferenceLoops.h"

#include "ObjectWorldPrivate.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	void BreakLoopsBelow(UObject* Object, const TCHAR* Reference, TFunctionRef<void(UObject*, TArray<ReferenceLoops::FTreeReference>&)> References,
		TArray<const UObject*>& Path, TSet<const UObject*>& Done)
	{
		// Objects in Done were fully walked under an earlier root or branch, so reaching one again
		// is not a loop and is not rescanned.
		if (Object == nullptr || Done.Contains(Object))
		{
			return;
		}
		Path.Add(Object);
		TArray<ReferenceLoops::FTreeReference> Below;
		References(Object, Below);
		for (const ReferenceLoops::FTreeReference& Held : Below)
		{
			const int32 Above = Path.IndexOfByKey(Held.Target);
			if (Held.Target && Above != INDEX_NONE)
			{
				// The loop runs from the ancestor being referenced down to Object, closed by the
				// target: with Path [A, B, C] and C holding A, Loop is A -> B -> C -> A.
				TArray<const UObject*> Loop(Path.GetData() + Above, Path.Num() - Above);
				Loop.Add(Held.Target);
				ReferenceLoops::ReportClearedAtLoad(Held.Holder, Reference, Held.Target, Loop);
				Held.Clear();
				// A cleared reference is not followed, so the walk cannot re-enter the chain
				// through it.
				continue;
			}
			BreakLoopsBelow(Held.Target, Reference, References, Path, Done);
		}
		// Object leaves the chain before it is marked done, so later references to it count as
		// plain, not as loops.
		Path.Pop();
		Done.Add(Object);
	}
}

namespace ReferenceLoops
{
	bool FindPath(const UObject* From, const UObject* To, TFunctionRef<void(const UObject*, TArray<const UObject*>&)> Next, TArray<const UObject*>& OutPath)
	{
		OutPath.Reset();
		if (From == nullptr || To == nullptr)
		{
			return false;
		}
		// Each object found points back at the one it was reached from, so the path is read backwards at the end.
		TMap<const UObject*, const UObject*> ReachedFrom;
		ReachedFrom.Add(From, nullptr);
		TArray<const UObject*> Pending;
		Pending.Add(From);
		TArray<const UObject*> Neighbours;
		while (Pending.Num() > 0)
		{
			// Pop takes the newest entry, so the search goes depth-first and the path returned
			// need not be the shortest.
			const UObject* Current = Pending.Pop();
			if (Current == To)
			{
				// From was stored with a null predecessor, which ends this walk back along
				// ReachedFrom.
				for (const UObject* Step = Current; Step; Step = ReachedFrom.FindRef(Step))
				{
					OutPath.Insert(Step, 0);
				}
				return true;
			}
			Neighbours.Reset();
			Next(Current, Neighbours);
			for (const UObject* Neighbour : Neighbours)
			{
				if (Neighbour && !ReachedFrom.Contains(Neighbour))
				{
					ReachedFrom.Add(Neighbour, Current);
					Pending.Add(Neighbour);
				}
			}
		}
		return false;
	}

	void AddSuperAndInterfaces(const UObject* Class, TArray<const UObject*>& Out)
	{
		// Class must be a UClass. A null super class is still added, and FindPath skips null
		// neighbours.
		const UClass* AsClass = static_cast<const UClass*>(Class);
		Out.Add(AsClass->GetSuperClass());
		for (const FImplementedInterface& Implemented : AsClass->Interfaces)
		{
			Out.Add(Implemented.Class);
		}
	}

	FString DescribePath(const TArray<const UObject*>& Path)
	{
		TArray<FString> Names;
		for (const UObject* Object : Path)
		{
			Names.Add(Object ? Object->GetName() : FString(TEXT("None")));
		}
		return FString::Join(Names, TEXT(" -> "));
	}

	void ReportClearedAtLoad(const UObject* Holder, const TCHAR* Reference, const UObject* Target, const TArray<const UObject*>& Loop)
	{
		const UPackage* Package = Holder ? Holder->GetPackage() : nullptr;
		const FString File = Package ? Package->GetLoadedPath() : FString();
		const FString Loss = FString::Printf(TEXT("%s: its %s %s closes a loop of references (%s); the reference is cleared"), *Holder->GetName(), Reference,
			Target ? *Target->GetName() : TEXT("None"), *DescribePath(Loop));
		// The loader's own line for a loss, which the load report reads.
		UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s loaded with a loss: %s"), File.IsEmpty() ? *Holder->GetPathName() : *File, *Loss);
	}

	void BreakTreeLoops(const TArray<UObject*>& Roots, const TCHAR* Reference, TFunctionRef<void(UObject*, TArray<FTreeReference>&)> References)
	{
		TArray<const UObject*> Path;
		TSet<const UObject*> Done;
		for (UObject* Root : Roots)
		{
			BreakLoopsBelow(Root, Reference, References, Path, Done);
		}
	}
}
