// Runs in its own executable: the object world must start empty so that the first types to
// register are neither UObject nor UPackage.
#include "CoreMinimal.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

class UOrderProbe : public UObject
{
	DECLARE_CLASS(UOrderProbe, UObject)
public:
	int32 Value = 0;
};

IMPLEMENT_CLASS(UOrderProbe, TEXT("/Script/SorvanOrderTests"), CLASS_None)

void UOrderProbe::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Value"), &UOrderProbe::Value, CPF_Edit);
}

TEST(RegistrationOrder, ScriptPackagesStayTopLevelWhenAnotherClassRegistersFirst)
{
	// UField pulls in UClass and UStruct before UObject and UPackage exist.
	UField::StaticClass();
	UClass* Probe = UOrderProbe::StaticClass();
	FPaths::SetEngineDir(FString(TEXT(SORVAN_SOURCE_DIR)) + TEXT("/Engine/"));
	InitCoreUObject();

	for (const TCHAR* Name : {TEXT("/Script/CoreUObject"), TEXT("/Script/SorvanOrderTests")})
	{
		UPackage* Script = FindPackage(nullptr, Name);
		ASSERT_NE(Script, nullptr) << FTCHARToUTF8(Name).Get();
		EXPECT_EQ(Script->GetOuter(), nullptr) << FTCHARToUTF8(Name).Get();
		EXPECT_TRUE(Script->HasAnyPackageFlags(PKG_CompiledIn));
	}
	EXPECT_STREQ(FTCHARToUTF8(*Probe->GetPathName()).Get(), "/Script/SorvanOrderTests.OrderProbe");
	EXPECT_STREQ(FTCHARToUTF8(*UObject::StaticClass()->GetPathName()).Get(), "/Script/CoreUObject.Object");
	EXPECT_STREQ(FTCHARToUTF8(*UPackage::StaticClass()->GetPathName()).Get(), "/Script/CoreUObject.Package");
	EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("/Script/CoreUObject.Object")), UObject::StaticClass());
	EXPECT_EQ(Probe->GetSuperClass(), UObject::StaticClass());

	FString Error;
	ASSERT_TRUE(FObjectCatalogue::LoadFromString(TEXT(R"({ "Package": "/Script/SorvanOrderTests", "Classes": [ { "Name": "OrderCatalogued", "Super": "Object" } ] })"), &Error))
		<< FTCHARToUTF8(*Error).Get();
	UClass* Catalogued = FindObject<UClass>(nullptr, TEXT("/Script/SorvanOrderTests.OrderCatalogued"));
	ASSERT_NE(Catalogued, nullptr);
	EXPECT_EQ(Catalogued->GetSuperClass(), UObject::StaticClass());
	// The default catalogue names "Object" as the root of its classes.
	EXPECT_NE(FindObject<UClass>(nullptr, TEXT("/Script/Engine.Actor")), nullptr);
}
